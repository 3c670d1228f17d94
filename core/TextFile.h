#pragma once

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
    // to a temporary file that is renamed over the target, so a failed write
    // leaves the old file whole. Where the folder refuses that file, or the
    // file has other hard links, the file is overwritten in place instead.
    // A link is followed and stays a link.
    static void Write(const QString& path, const QString& text);

    // Creates a file that must not exist yet; fails when one does, even if it
    // appeared a moment ago.
    static void CreateNew(const QString& path, const QString& text);

    // One U+FFFD for each invalid code unit: the text holds no unpaired surrogate.
    static QString Decode(const QByteArray& bytes);
    static QByteArray Encode(const QString& text);
};

} // namespace Quorvel::Core
