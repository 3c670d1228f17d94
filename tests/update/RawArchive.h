/*
 * Writes test archives whose entries are exactly the ones a test lists, including links and
 * escaping paths, so updater tests can sign and serve packages that the release tool would not
 * produce. Each RawEntry becomes one libarchive header, in pax-restricted tar form or as a zip,
 * and a regular entry that is not a hard link gets a five-byte body.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <vector>

// Type takes a libarchive file type such as AE_IFREG or AE_IFLNK. Link is the target: a hard link
// target when HardLink is set, otherwise a symlink target, and only for AE_IFLNK.
struct RawEntry {
    QByteArray Name;
    mode_t Type = AE_IFREG;
    QByteArray Link = {};
    bool HardLink = false;
};

// An archive with entries exactly as given, which the release tool would
// never write: a tar archive, which can hold any kind of entry, or a zip.
inline void WriteRawArchive(const QString& path, const std::vector<RawEntry>& entries, bool zip = false)
{
    archive* writer = archive_write_new();
    if (zip)
        archive_write_set_format_zip(writer);
    else
        archive_write_set_format_pax_restricted(writer);
    // ASSERT_EQ returns from this void function when the file cannot be opened, so no entries are
    // written after a failed open.
    ASSERT_EQ(archive_write_open_filename(writer, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const RawEntry& raw : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, raw.Name.constData());
        archive_entry_set_filetype(entry, raw.Type);
        archive_entry_set_perm(entry, 0644);
        // HardLink is checked first, so an entry with HardLink set gets a hard link whatever its
        // Type. Link is used as a symlink target only when Type is AE_IFLNK.
        if (raw.HardLink)
            archive_entry_set_hardlink(entry, raw.Link.constData());
        else if (raw.Type == AE_IFLNK)
            archive_entry_set_symlink(entry, raw.Link.constData());
        // Only plain regular entries carry data. For example, {"a", AE_IFLNK, "."} gets size 0,
        // and {"x"} gets the 5 bytes "owned".
        const QByteArray content = raw.Type == AE_IFREG && !raw.HardLink ? QByteArray("owned") : QByteArray();
        archive_entry_set_size(entry, content.size());
        // The header goes out before the data, and the size set on the entry tells the writer how
        // many bytes of data follow it.
        archive_write_header(writer, entry);
        archive_write_data(writer, content.constData(), static_cast<size_t>(content.size()));
        archive_entry_free(entry);
    }
    // Closing before freeing finishes the archive and closes the file.
    archive_write_close(writer);
    archive_write_free(writer);
}
