#pragma once

#include <QByteArrayView>
#include <QString>

namespace Quorvel::Core {

// Whole-file text reading and writing shared by every file operation.
// Failures throw std::runtime_error with a message meant for the user.
class TextFile {
public:
    // Decodes as UTF-8 unless a UTF-8, UTF-16 or UTF-32 byte-order mark says
    // otherwise; the mark is not part of the text and bad bytes become U+FFFD.
    // Anything but a regular file (after following links) is refused.
    static QString Read(const QString& path);

    // Replaces the file with text as UTF-8 without a mark. The new content goes
    // to an unnamed file in the same folder that is named and renamed over the
    // target only once it is complete and synced, so that a failure, or the
    // end of the program at any moment before that, leaves the old file whole
    // and no other file behind (where the file system has no unnamed files, a
    // temporary name is used from the start). Where the folder refuses a new
    // file, or the file has other hard links, the file is overwritten in place
    // instead, with its space reserved first. A link is followed and stays a
    // link, the mode is kept, and a file that the program may not write is
    // refused.
    static void Write(const QString& path, const QString& text);
    // The same for bytes that are encoded already.
    static void WriteBytes(const QString& path, QByteArrayView bytes);

    // Puts a complete file that was written elsewhere under its own temporary
    // name (a download) in target's place through Write's last step: synced,
    // then renamed over target.
    static void Commit(const QString& complete, const QString& target);

    // Creates a file that must not exist yet; fails when one does, even if it
    // appeared a moment ago.
    static void CreateNew(const QString& path, const QString& text);

    // One U+FFFD for each invalid code unit: the text holds no unpaired surrogate.
    static QString Decode(const QByteArray& bytes);
    static QByteArray Encode(const QString& text);
};

} // namespace Quorvel::Core
