/*
 * Keeps the pending-release note as a JSON file in the packages folder. Write stores an entry's
 * ToJson, Read parses it back through ReleaseEntry::FromJson, and Remove deletes it; leftover
 * .partial downloads are cleared separately.
 */
#include "PendingRelease.h"

#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace Quorvel::Update {

std::optional<ReleaseEntry> PendingRelease::Read(const QString& packagesDirectory)
{
    QFile file(packagesDirectory + u'/' + FileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first 64 KiB are read. A longer or unparsable note gives an empty object, which
    // FromJson refuses, so Read returns nothing.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(64 * 1024));
    try {
        return ReleaseEntry::FromJson(document.object());
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

void PendingRelease::Write(const QString& packagesDirectory, const ReleaseEntry& entry)
{
    Core::TextFile::WriteBytes(packagesDirectory + u'/' + FileName, QJsonDocument(entry.ToJson()).toJson());
}

void PendingRelease::Remove(const QString& packagesDirectory)
{
    QFile::remove(packagesDirectory + u'/' + FileName);
}

void PendingRelease::RemoveUnfinishedDownloads(const QString& packagesDirectory)
{
    const QDir packages(packagesDirectory);
    for (const QString& partial : packages.entryList({u"*.partial"_s}, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(packages.filePath(partial));
}

} // namespace Quorvel::Update
