/*
 * Builds the updater's command line from the install's locator and a release entry and starts it
 * through InstallPlatform, either on the calling thread or on a worker thread. CallOff ends such
 * an updater by the id that Apply returned.
 */
#include "UpdateExe.h"

#include "InstallPlatform.h"
#include "ReleaseEntry.h"
#include "RunInBackground.h"
#include "VelopackLocator.h"

#include <QJsonDocument>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace Quorvel::Update {

namespace {

// Checking a large package takes the updater a moment before it is ready.
constexpr std::chrono::seconds ReadyTimeout{30};

} // namespace

std::int64_t UpdateExe::Apply(const VelopackLocator& locator, const ReleaseEntry& release, bool silent,
                              std::int64_t processId, bool restart, const QStringList& restartArguments)
{
    // The updater restarts the program with this mark set to "failed" when it could not apply, so
    // the restarted run does not start another attempt.
    if (locator.RestartMark == "failed")
        throw std::runtime_error("An update failed just before this start; the next start tries again.");
    QStringList arguments = {
        u"apply"_s,
        u"--root"_s, locator.RootDirectory,
        u"--release"_s, QString::fromUtf8(QJsonDocument(release.ToJson()).toJson(QJsonDocument::Compact)),
        u"--public-key"_s, QString::fromLatin1(locator.PublicKey),
        u"--wait-pid"_s, QString::number(processId),
    };
    if (restart)
        arguments << u"--restart"_s;
    if (silent)
        arguments << u"--silent"_s;
    // Everything after "--" reaches the restarted program as it is, even arguments that look like
    // updater options.
    arguments << u"--"_s << restartArguments;
    return InstallPlatform::StartUpdater(locator.UpdaterPath, arguments, ReadyTimeout);
}

QFuture<std::int64_t> UpdateExe::ApplyAsync(const VelopackLocator& locator, const ReleaseEntry& release, bool silent,
                                            std::int64_t processId, bool restart, const QStringList& restartArguments)
{
    // The lambda captures copies of locator and release, so the caller's objects need not outlive
    // this call.
    return RunInBackground<std::int64_t>([=] { return Apply(locator, release, silent, processId, restart, restartArguments); });
}

void UpdateExe::CallOff(std::int64_t updaterId)
{
    InstallPlatform::EndUpdater(updaterId);
}

} // namespace Quorvel::Update
