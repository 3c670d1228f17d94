/*
 * Finds the install a running program belongs to and keeps one process-wide answer. Current
 * computes it lazily on its first call; SetCurrent replaces it, and Current then returns that
 * value instead.
 */
#include "VelopackLocator.h"

#include "InstallPlatform.h"

#include <QFileInfo>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace Quorvel::Update {

namespace {

// Located separates "not looked yet" from "looked and found no install", where Value is nullopt
// either way.
struct CurrentLocator {
    bool Located = false;
    std::optional<VelopackLocator> Value;
};

CurrentLocator& Stored()
{
    static CurrentLocator stored;
    return stored;
}

} // namespace

std::optional<VelopackLocator> VelopackLocator::FromExecutable(const QString& executablePath, const QByteArray& publicKey,
                                                                const QByteArray& restartMark)
{
    if (executablePath.isEmpty())
        return std::nullopt;
    const QFileInfo executable(executablePath);
    const QString appDirectory = executable.absolutePath();
    // For /opt/q/1.2.0/quorvel the version comes from the folder name "1.2.0"; a name that does
    // not parse means no install.
    const std::optional<SemanticVersion> version = SemanticVersion::Parse(QFileInfo(appDirectory).fileName());
    if (!version)
        return std::nullopt;
    // The root is the version folder's parent, /opt/q here.
    const QString root = QFileInfo(appDirectory).absolutePath();
    // A stat, not a read: the start of a copy that is not installed must cost nothing.
    struct stat manifest;
    // A failed stat or a manifest path that is not a regular file, such as a directory, rejects
    // the install.
    if (::stat(QFile::encodeName(root + u'/' + ManifestName).constData(), &manifest) != 0 || !S_ISREG(manifest.st_mode))
        return std::nullopt;
    return VelopackLocator{
        root,
        root + u'/' + PackagesName,
        appDirectory + u'/' + UpdaterName,
        *version,
        InstallPlatform::ProcessId(),
        publicKey,
        restartMark,
    };
}

const std::optional<VelopackLocator>& VelopackLocator::Current()
{
    CurrentLocator& stored = Stored();
    if (!stored.Located) {
        stored.Value = FromExecutable(InstallPlatform::ExecutablePath(), BuiltInPublicKey(), qgetenv(RestartMarkName));
        stored.Located = true;
    }
    return stored.Value;
}

void VelopackLocator::SetCurrent(std::optional<VelopackLocator> locator)
{
    // Marking it located keeps Current from ever running its own lookup.
    Stored() = {true, std::move(locator)};
}

QByteArray VelopackLocator::BuiltInPublicKey()
{
    return QByteArrayLiteral(QUORVEL_UPDATE_PUBLIC_KEY);
}

} // namespace Quorvel::Update
