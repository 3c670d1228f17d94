#include "TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorvel::Core {

namespace {

enum class Encoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

struct Bom {
    QByteArrayView bytes;
    Encoding encoding;
};

// UTF-32 LE must be tried before UTF-16 LE: its mark begins with UTF-16 LE's.
const Bom Boms[] = {
    {QByteArrayView("\xFF\xFE\x00\x00", 4), Encoding::Utf32LE},
    {QByteArrayView("\x00\x00\xFE\xFF", 4), Encoding::Utf32BE},
    {QByteArrayView("\xEF\xBB\xBF", 3), Encoding::Utf8},
    {QByteArrayView("\xFF\xFE", 2), Encoding::Utf16LE},
    {QByteArrayView("\xFE\xFF", 2), Encoding::Utf16BE},
};

constexpr char16_t Replacement = 0xFFFD;

char32_t Unit(QByteArrayView bytes, qsizetype at, int size, bool bigEndian)
{
    char32_t unit = 0;
    for (int i = 0; i < size; ++i) {
        const char32_t byte = static_cast<unsigned char>(bytes[at + (bigEndian ? i : size - 1 - i)]);
        unit = (unit << 8) | byte;
    }
    return unit;
}

// Qt's UTF-16 and UTF-32 decoders let unpaired surrogates and values above
// U+10FFFF through and drop a cut-off tail; these give one U+FFFD for each
// invalid code unit instead.
QString DecodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    QString text;
    text.reserve(bytes.size() / 2 + 1);
    const qsizetype units = bytes.size() / 2;
    for (qsizetype i = 0; i < units; ++i) {
        const auto unit = static_cast<char16_t>(Unit(bytes, 2 * i, 2, bigEndian));
        if (QChar::isHighSurrogate(unit) && i + 1 < units) {
            const auto next = static_cast<char16_t>(Unit(bytes, 2 * (i + 1), 2, bigEndian));
            if (QChar::isLowSurrogate(next)) {
                text += QChar(unit);
                text += QChar(next);
                ++i;
                continue;
            }
        }
        text += QChar(QChar::isSurrogate(unit) ? Replacement : unit);
    }
    if (bytes.size() % 2 != 0)
        text += QChar(Replacement);
    return text;
}

QString DecodeUtf32(QByteArrayView bytes, bool bigEndian)
{
    QString text;
    text.reserve(bytes.size() / 4 + 1);
    const qsizetype units = bytes.size() / 4;
    for (qsizetype i = 0; i < units; ++i) {
        const char32_t unit = Unit(bytes, 4 * i, 4, bigEndian);
        if (unit > 0x10FFFF || QChar::isSurrogate(unit))
            text += QChar(Replacement);
        else
            text += QChar::fromUcs4(unit);
    }
    if (bytes.size() % 4 != 0)
        text += QChar(Replacement);
    return text;
}

// Closes the file descriptor it holds.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor)
        : _descriptor(descriptor)
    {
    }
    ~FileDescriptor()
    {
        if (_descriptor >= 0)
            close(_descriptor);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool IsOpen() const { return _descriptor >= 0; }
    int Get() const { return _descriptor; }

private:
    int _descriptor;
};

[[noreturn]] void Fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// The file that a chain of links at path ends in, so that saving keeps the
// links; path itself when it is no link or the chain does not end.
QString FollowLinks(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth) {
        info.setFile(info.symLinkTarget());
        if (!info.isSymLink())
            return info.filePath();
    }
    return path;
}

// Writes bytes from offset 0; returns 0 or the errno.
int WriteAll(int descriptor, QByteArrayView bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = pwrite(descriptor, bytes.data() + written, bytes.size() - written, written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        written += count;
    }
    return 0;
}

bool IsRefused(int error)
{
    return error == EACCES || error == EPERM;
}

// Names for a new file beside name, one per attempt.
QByteArray TemporaryName(const QByteArray& name)
{
    return name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
}

QByteArray FolderOf(const QByteArray& name)
{
    const qsizetype slash = name.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : name.left(slash);
}

// Errors of a file system, or a kernel, that has no unnamed files.
bool LacksUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// A new, empty file beside name: unnamed where the file system has such
// files, so that nothing is left behind if the program dies before the file
// is complete; else under a temporary name, which it then sets.
int OpenNewFile(const QByteArray& name, QByteArray& temporary)
{
    const int unnamed = open(FolderOf(name).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0666);
    if (unnamed >= 0 || !LacksUnnamedFiles(errno))
        return unnamed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = TemporaryName(name);
        const int named = open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (named >= 0)
            temporary = candidate;
        if (named >= 0 || errno != EEXIST)
            return named;
    }
    return -1;
}

// Gives the unnamed file behind descriptor a temporary name beside target.
// Returns 0 or the errno.
int NameUnnamedFile(int descriptor, const QByteArray& target, QByteArray& temporary)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(descriptor);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = TemporaryName(target);
        int result = linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(), AT_SYMLINK_FOLLOW);
        // Without /proc the kernel may still link the descriptor itself.
        if (result != 0 && errno == ENOENT)
            result = linkat(descriptor, "", AT_FDCWD, candidate.constData(), AT_EMPTY_PATH);
        if (result == 0) {
            temporary = candidate;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// The last step of every replacement: the complete file behind descriptor is
// synced, named when it has no name yet, and renamed over target. Returns 0
// or the errno; temporary then names whatever is left to remove.
int Publish(int descriptor, QByteArray& temporary, const QByteArray& target)
{
    if (fsync(descriptor) != 0)
        return errno;
    if (temporary.isEmpty()) {
        if (const int error = NameUnnamedFile(descriptor, target, temporary); error != 0)
            return error;
    }
    return rename(temporary.constData(), target.constData()) == 0 ? 0 : errno;
}

// Writes bytes to a new file beside name and renames it over name, so that a
// failure leaves the old file whole. Returns false, having changed nothing,
// when the folder refuses the new file; throws on any other failure.
bool WriteAtomically(const QString& path, const QByteArray& name, QByteArrayView bytes, const struct stat* old)
{
    QByteArray temporary;
    const FileDescriptor file(OpenNewFile(name, temporary));
    if (!file.IsOpen()) {
        if (IsRefused(errno))
            return false;
        Fail(QStringLiteral("Cannot write '%1': %2").arg(path, qt_error_string(errno)));
    }
    int error = 0;
    if (old && fchmod(file.Get(), old->st_mode & 07777) != 0)
        error = errno;
    if (error == 0)
        error = WriteAll(file.Get(), bytes);
    if (error == 0)
        error = Publish(file.Get(), temporary, name);
    if (error == 0)
        return true;
    if (!temporary.isEmpty())
        unlink(temporary.constData());
    // A folder that lets a file be made but not moved over another (the
    // sticky bit) refuses too.
    if (IsRefused(error))
        return false;
    Fail(QStringLiteral("Cannot write '%1': %2").arg(path, qt_error_string(error)));
}

// Overwrites the file itself, where the folder takes no new file or the file
// has other names. Space is reserved and the size limit checked first, so that a full
// disk fails before the old text is touched.
void WriteInPlace(const QString& path, const QByteArray& name, QByteArrayView bytes)
{
    const FileDescriptor file(open(name.constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
    struct stat info {};
    if (!file.IsOpen() || fstat(file.Get(), &info) != 0)
        Fail(QStringLiteral("Cannot write '%1': %2").arg(path, qt_error_string(errno)));
    if (!S_ISREG(info.st_mode))
        Fail(QStringLiteral("Cannot write '%1': it is not a regular file.").arg(path));
    rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && static_cast<rlim_t>(bytes.size()) > limit.rlim_cur)
        Fail(QStringLiteral("Cannot write '%1': %2").arg(path, qt_error_string(EFBIG)));
    if (!bytes.isEmpty() && fallocate(file.Get(), FALLOC_FL_KEEP_SIZE, 0, bytes.size()) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS)
        Fail(QStringLiteral("Cannot write '%1': %2").arg(path, qt_error_string(errno)));
    int error = WriteAll(file.Get(), bytes);
    if (error == 0 && (ftruncate(file.Get(), bytes.size()) != 0 || fsync(file.Get()) != 0))
        error = errno;
    if (error != 0)
        Fail(QStringLiteral("Cannot write '%1': %2").arg(path, qt_error_string(error)));
}

} // namespace

QString TextFile::Decode(const QByteArray& bytes)
{
    Encoding encoding = Encoding::Utf8;
    QByteArrayView content(bytes);
    for (const Bom& bom : Boms) {
        if (content.startsWith(bom.bytes)) {
            encoding = bom.encoding;
            content = content.sliced(bom.bytes.size());
            break;
        }
    }
    switch (encoding) {
    case Encoding::Utf16LE: return DecodeUtf16(content, false);
    case Encoding::Utf16BE: return DecodeUtf16(content, true);
    case Encoding::Utf32LE: return DecodeUtf32(content, false);
    case Encoding::Utf32BE: return DecodeUtf32(content, true);
    case Encoding::Utf8: break;
    }
    // The mark has been taken off, so a second one is text; Stateless turns a
    // sequence cut off at the end into U+FFFD instead of holding it back.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(content);
}

QByteArray TextFile::Encode(const QString& text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate()) {
            const QString codeUnit = QString::number(c.unicode(), 16).toUpper();
            Fail(QStringLiteral("The text cannot be written as UTF-8: it holds an unpaired surrogate "
                                "U+%1 at position %2.")
                     .arg(codeUnit)
                     .arg(i));
        }
    }
    return text.toUtf8();
}

QString TextFile::Read(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Only a regular file is read: a named pipe would block and a device such
    // as /dev/zero never ends. stat keeps devices from being opened at all;
    // fstat covers a file swapped in between.
    struct stat info {};
    if (stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode))
        Fail(QStringLiteral("Cannot read '%1': it is not a regular file.").arg(path));
    const FileDescriptor file(open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.IsOpen() || fstat(file.Get(), &info) != 0)
        Fail(QStringLiteral("Cannot read '%1': %2").arg(path, qt_error_string(errno)));
    if (!S_ISREG(info.st_mode))
        Fail(QStringLiteral("Cannot read '%1': it is not a regular file.").arg(path));

    QByteArray bytes;
    qsizetype size = 0;
    bytes.resize(std::max<qsizetype>(info.st_size, 0) + 1);
    for (;;) {
        if (size == bytes.size())
            bytes.resize(size * 2);
        const ssize_t count = read(file.Get(), bytes.data() + size, bytes.size() - size);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            Fail(QStringLiteral("Cannot read '%1': %2").arg(path, qt_error_string(errno)));
        }
        size += count;
    }
    bytes.truncate(size);
    return Decode(bytes);
}

void TextFile::Write(const QString& path, const QString& text)
{
    WriteBytes(path, Encode(text));
}

void TextFile::WriteBytes(const QString& path, QByteArrayView bytes)
{
    const QByteArray name = QFile::encodeName(FollowLinks(path));
    struct stat info {};
    const bool exists = stat(name.constData(), &info) == 0;
    // Replacing a file asks only the folder: a file that the program may not
    // write itself is left as it is.
    if (exists && faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0)
        Fail(QStringLiteral("Cannot write '%1': %2").arg(path, qt_error_string(errno)));
    // A new file renamed over one with other names would leave them the old text.
    if (exists && info.st_nlink > 1) {
        WriteInPlace(path, name, bytes);
        return;
    }
    if (!WriteAtomically(path, name, bytes, exists ? &info : nullptr))
        WriteInPlace(path, name, bytes);
}

void TextFile::Commit(const QString& complete, const QString& target)
{
    QByteArray temporary = QFile::encodeName(complete);
    const FileDescriptor file(open(temporary.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    const int error = file.IsOpen() ? Publish(file.Get(), temporary, QFile::encodeName(target)) : errno;
    if (error != 0)
        Fail(QStringLiteral("Cannot write '%1': %2").arg(target, qt_error_string(error)));
}

void TextFile::CreateNew(const QString& path, const QString& text)
{
    const QByteArray bytes = Encode(text);
    const QByteArray name = QFile::encodeName(path);
    const FileDescriptor file(open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (!file.IsOpen())
        Fail(QStringLiteral("Cannot create '%1': %2").arg(path, qt_error_string(errno)));
    int error = WriteAll(file.Get(), bytes);
    if (error == 0 && fsync(file.Get()) != 0)
        error = errno;
    if (error != 0) {
        unlink(name.constData());
        Fail(QStringLiteral("Cannot create '%1': %2").arg(path, qt_error_string(error)));
    }
}

} // namespace Quorvel::Core
