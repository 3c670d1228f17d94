#include "PendingRelease.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace Quorvel::Update {

std::optional<ReleaseEntry> PendingRelease::Read(const QString& packagesDirectory)
{
    QFile file(packagesDirectory + u'/' + FileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(64 * 1024));
    try {
        return ReleaseEntry::FromJson(document.object());
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

void PendingRelease::Write(const QString& packagesDirectory, const ReleaseEntry& entry)
{
    QSaveFile file(packagesDirectory + u'/' + FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(entry.ToJson()).toJson()) < 0 || !file.commit())
        throw std::runtime_error(u"Cannot write %1: %2"_s.arg(file.fileName(), file.errorString()).toStdString());
}

void PendingRelease::Remove(const QString& packagesDirectory)
{
    QFile::remove(packagesDirectory + u'/' + FileName);
}

} // namespace Quorvel::Update
