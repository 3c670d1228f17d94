/*
 * Packs a folder into a zip file and extracts zip or gzip-compressed tar packages into a folder,
 * using libarchive through unique_ptr holders that free its handles on every way out. Both
 * directions admit only regular files and folders: Pack refuses links and special files as it
 * meets them, while Extract passes each entry name through CheckedName and each entry through
 * CheckEntry before writing it below the target's real path. Check turns a libarchive failure into
 * Fail with libarchive's message.
 */
#include "PackageArchive.h"

#include "Fail.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace Quorvel::Update {

namespace {

using Archive = std::unique_ptr<archive, int (*)(archive*)>;
using Entry = std::unique_ptr<archive_entry, void (*)(archive_entry*)>;

// Masks extracted permissions: the owner keeps read, write and run, group and others keep at most
// read and run, and setuid, setgid and sticky bits go; 04777 becomes 0755 and 0644 stays 0644.
constexpr mode_t KeptPermissions = 0755;


void Check(archive* handle, int result, const QString& what)
{
    // The codes below ARCHIVE_WARN are ARCHIVE_FAILED and ARCHIVE_FATAL; warnings and success
    // pass.
    if (result < ARCHIVE_WARN)
        Fail(u"%1: %2"_s.arg(what, QString::fromUtf8(archive_error_string(handle))));
}

// The entry's name as a list of folders and the name, or a failure when it
// is absolute or climbs.
QStringList CheckedName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'/'))
        Fail(u"The package holds an absolute or empty path \"%1\"."_s.arg(name));
    QStringList parts;
    for (const QString& part : name.split(u'/')) {
        if (part == u".."_s)
            Fail(u"The package holds a path with \"..\": \"%1\"."_s.arg(name));
        // Empty and "." parts are dropped: "a/./b//c" gives a, b and c, while "./" leaves nothing
        // and fails below.
        if (!part.isEmpty() && part != u"."_s)
            parts << part;
    }
    if (parts.isEmpty())
        Fail(u"The package holds an empty path \"%1\"."_s.arg(name));
    return parts;
}

// Only files and folders: a link, whether it stays inside or not, could
// make a version folder run another version's program.
void CheckEntry(archive_entry* entry, const QString& name)
{
    // Tested apart from the file type, since a hard-link entry is marked by its link target.
    if (archive_entry_hardlink(entry))
        Fail(u"The package holds a hard link \"%1\"; a package holds only files and folders."_s.arg(name));
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
        return;
    case AE_IFLNK:
        Fail(u"The package holds a link \"%1\"; a package holds only files and folders."_s.arg(name));
    default:
        Fail(u"The package holds \"%1\", which is no file or folder."_s.arg(name));
    }
}

} // namespace

void PackageArchive::Pack(const QString& folder, const QString& package)
{
    const QDir root(QFileInfo(folder).absoluteFilePath());
    if (!root.exists())
        Fail(u"%1 is not a folder."_s.arg(folder));
    QStringList names;
    QDirIterator walk(root.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext())
        names << root.relativeFilePath(walk.next());
    // Sorting gives a stable order between runs and puts each folder before its contents, as a
    // name sorts before any longer name it begins.
    names.sort();

    Archive writer(archive_write_new(), &archive_write_free);
    Check(writer.get(), archive_write_set_format_zip(writer.get()), u"Cannot make a zip archive"_s);
    Check(writer.get(), archive_write_zip_set_compression_deflate(writer.get()), u"Cannot make a zip archive"_s);
    Check(writer.get(), archive_write_open_filename(writer.get(), QFile::encodeName(package).constData()),
          u"Cannot write %1"_s.arg(package));
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (const QString& name : std::as_const(names)) {
        const QString path = root.filePath(name);
        struct stat status;
        // lstat rather than stat, so a link is seen as a link and refused below instead of being
        // followed.
        if (lstat(QFile::encodeName(path).constData(), &status) != 0)
            Fail(u"Cannot read %1."_s.arg(path));
        Entry entry(archive_entry_new(), &archive_entry_free);
        archive_entry_copy_stat(entry.get(), &status);
        archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
        // Owner ids are zeroed so the package does not carry the packer's user and group.
        archive_entry_set_uid(entry.get(), 0);
        archive_entry_set_gid(entry.get(), 0);
        if (S_ISLNK(status.st_mode))
            Fail(u"%1 is a link; a package holds only files and folders."_s.arg(path));
        if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
            Fail(u"%1 is no file or folder."_s.arg(path));
        // Folders carry no data, so their size is set to zero before the header is written.
        if (!S_ISREG(status.st_mode))
            archive_entry_set_size(entry.get(), 0);
        Check(writer.get(), archive_write_header(writer.get(), entry.get()), u"Cannot pack %1"_s.arg(name));
        if (!S_ISREG(status.st_mode))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            Fail(u"Cannot read %1: %2"_s.arg(path, file.errorString()));
        for (qint64 read; (read = file.read(buffer.data(), buffer.size())) > 0;) {
            if (archive_write_data(writer.get(), buffer.constData(), static_cast<size_t>(read)) < 0)
                Check(writer.get(), ARCHIVE_FATAL, u"Cannot pack %1"_s.arg(name));
        }
    }
    // Closing writes the zip's central directory; until then the package is incomplete.
    Check(writer.get(), archive_write_close(writer.get()), u"Cannot write %1"_s.arg(package));
}

void PackageArchive::Extract(const QString& package, const QString& folder)
{
    // Entries are written below the folder's real path: no link on the way
    // may be mistaken for one that the package made.
    const QString base = QFileInfo(folder).canonicalFilePath();
    if (base.isEmpty())
        Fail(u"%1 is not a folder."_s.arg(folder));

    Archive reader(archive_read_new(), &archive_read_free);
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_gzip(reader.get());
    Check(reader.get(), archive_read_open_filename(reader.get(), QFile::encodeName(package).constData(), 1 << 16),
          u"Cannot open the package %1"_s.arg(package));

    Archive writer(archive_write_disk_new(), &archive_write_free);
    // The disk writer restores modification times and itself refuses paths through symbolic links,
    // paths with "..", and existing files, so a package cannot replace what already is in the
    // folder.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                     | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
    archive_entry* entry = nullptr;
    int result;
    // A warning from the reader still yields a usable entry; the loop stops at the end of the
    // archive or on a failure.
    while ((result = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK || result == ARCHIVE_WARN) {
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const QString name = QString::fromUtf8(utf8 ? utf8 : archive_entry_pathname(entry));
        const QStringList parts = CheckedName(name);
        CheckEntry(entry, name);
        // Each entry is rewritten to an absolute path under base from its checked parts, so
        // "./bin/app" lands at base/bin/app.
        archive_entry_set_pathname_utf8(entry, (base + u'/' + parts.join(u'/')).toUtf8().constData());
        archive_entry_set_perm(entry, archive_entry_perm(entry) & KeptPermissions);
        Check(writer.get(), archive_write_header(writer.get(), entry), u"Cannot extract %1"_s.arg(name));
        if (archive_entry_size(entry) > 0) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int read;
            while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK)
                Check(writer.get(), static_cast<int>(archive_write_data_block(writer.get(), block, size, offset)),
                      u"Cannot extract %1"_s.arg(name));
            // Any code but ARCHIVE_EOF ends the data early and is reported as a read failure.
            if (read != ARCHIVE_EOF)
                Check(reader.get(), ARCHIVE_FATAL, u"Cannot read %1 from the package"_s.arg(name));
        }
        Check(writer.get(), archive_write_finish_entry(writer.get()), u"Cannot extract %1"_s.arg(name));
    }
    // End of archive is the only normal way out of the loop, so it maps to success and anything
    // else fails.
    Check(reader.get(), result == ARCHIVE_EOF ? ARCHIVE_OK : result, u"Cannot read the package %1"_s.arg(package));
    Check(writer.get(), archive_write_close(writer.get()), u"Cannot extract the package %1"_s.arg(package));
}

} // namespace Quorvel::Update
