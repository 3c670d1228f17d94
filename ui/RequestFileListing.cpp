/*
 * Lists a folder with POSIX calls. Open checks that the path is a directory and opens a stream
 * that its unique_ptr closes. Read keeps the entries that pass the extension and regular-file
 * tests and packs their raw names, each followed by a NUL, into one byte buffer. Two buffers take
 * turns, so a repeated read compares bytes with the last listing, and Paths builds text only when
 * asked.
 */
#include "RequestFileListing.h"

#include "Fail.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace Quorvel::UI {

namespace {

bool HasRequestExtension(const char* name)
{
    const std::size_t length = std::strlen(name);
    // Compares the last five bytes with memcmp. "a.http" matches, "a.HTTP" and "a.http~" do not,
    // and a name shorter than five bytes never does.
    return length >= 5 && std::memcmp(name + length - 5, ".http", 5) == 0;
}

bool IsRegularFile(DIR* folder, const dirent* entry)
{
    if (entry->d_type == DT_REG)
        return true;
    // DT_REG is taken at once. Only a link, or an entry whose type the file system does not
    // report, goes on to fstatat, which follows links: a link to a regular file counts, and a
    // dangling one fails the call.
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
        return false;
    struct stat status {};
    return fstatat(dirfd(folder), entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

} // namespace

std::unique_ptr<DIR, int (*)(DIR*)> RequestFileListing::Open(const QString& folder)
{
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat status {};
    if (stat(encoded.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        Fail(QStringLiteral("The folder '%1' does not exist.").arg(folder));
    std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(encoded.constData()), closedir);
    if (!listing)
        Fail(QStringLiteral("The folder '%1' cannot be read.").arg(folder));
    return listing;
}

void RequestFileListing::CheckReadable(const QString& folder)
{
    Open(folder);
}

bool RequestFileListing::Read(const QString& folder)
{
    std::unique_ptr<DIR, int (*)(DIR*)> listing(nullptr, closedir);
    try {
        listing = Open(folder);
    } catch (...) {
        Clear();
        throw;
    }

    // Each name with its terminating NUL, into a buffer that keeps its room
    // from one reading to the next.
    _reading.resize(0);
    // readdir returns null both at the end and on an error, so errno is cleared before every call
    // and read after the loop. The tests inside the loop can set it too, hence the reset at its
    // end.
    errno = 0;
    while (const dirent* entry = readdir(listing.get())) {
        if (HasRequestExtension(entry->d_name) && IsRegularFile(listing.get(), entry))
            _reading.append(entry->d_name, qsizetype(std::strlen(entry->d_name)) + 1);
        errno = 0;
    }
    if (errno != 0) {
        const int error = errno;
        Clear();
        Fail(QStringLiteral("The folder '%1' cannot be read: %2").arg(folder, QString::fromLocal8Bit(std::strerror(error))));
    }

    // A first read, another folder string or different name bytes count as a change. After the
    // swap, the old listing's buffer becomes the spare.
    const bool changed = !_read || folder != _folder || _reading != _names;
    std::swap(_reading, _names);
    _folder = folder;
    _read = true;
    return changed;
}

bool RequestFileListing::Clear()
{
    const bool held = _read && !_names.isEmpty();
    _names.resize(0);
    _folder.clear();
    _read = false;
    return held;
}

QStringList RequestFileListing::Paths() const
{
    QString prefix = QDir::cleanPath(_folder);
    // cleanPath drops a trailing slash except on the root, so "/work/" gives "/work/" and "/"
    // stays "/".
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    QStringList paths;
    for (qsizetype start = 0; start < _names.size();) {
        // Every name was stored with its NUL, so the search always finds one. For
        // "a.http\0b.http\0", the first pass slices bytes 0 to 6 and the next one starts at 7.
        const qsizetype end = _names.indexOf('\0', start);
        paths.append(prefix + QFile::decodeName(_names.sliced(start, end - start)));
        start = end + 1;
    }
    return paths;
}

} // namespace Quorvel::UI
