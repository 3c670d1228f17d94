#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include <dirent.h>

namespace Quorvel::UI {

// Lists a workspace folder's request files: the regular files directly in
// it whose names end in ".http" (letter case counting), hidden ones
// included, a link counting as the file it leads to, in the order the file
// system gives them. It keeps the last listing as raw names in one buffer,
// so reading a folder again that has not changed makes no text per file.
class RequestFileListing {
public:
    // Throws std::runtime_error when the folder cannot be read.
    static void CheckReadable(const QString& folder);

    // Reads the folder; returns whether the listing differs from the one
    // read before. Throws std::runtime_error when the folder cannot be read,
    // and then holds no files.
    bool Read(const QString& folder);
    // Forgets the files; returns whether it held any.
    bool Clear();

    // Full paths, in the file system's order.
    QStringList Paths() const;

private:
    static std::unique_ptr<DIR, int (*)(DIR*)> Open(const QString& folder);

    QString _folder;
    QByteArray _names;
    QByteArray _reading;
    bool _read = false;
};

} // namespace Quorvel::UI
