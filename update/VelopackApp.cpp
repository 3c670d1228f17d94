#include "VelopackApp.h"

#include "InstallPlatform.h"
#include "PackageCheck.h"
#include "PendingRelease.h"
#include "UpdateExe.h"
#include "VelopackLocator.h"

#include <QFile>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Quorvel::Update {

namespace {

const char* const HookArguments[] = {
    "--veloapp-install", "--veloapp-updated", "--veloapp-obsolete", "--veloapp-uninstall",
    "--squirrel-install", "--squirrel-updated", "--squirrel-obsolete", "--squirrel-uninstall",
};

} // namespace

VelopackApp::VelopackApp()
    : _publicKey(VelopackLocator::BuiltInPublicKey())
{
}

VelopackApp VelopackApp::Build()
{
    return VelopackApp();
}

VelopackApp& VelopackApp::SetPublicKey(const QByteArray& publicKey)
{
    _publicKey = publicKey;
    return *this;
}

bool VelopackApp::IsHookInvocation(int argc, char** argv)
{
    // A hook argument counts only when a version follows it.
    if (argc < 3 || std::strlen(argv[2]) == 0)
        return false;
    for (const char* hook : HookArguments) {
        if (std::strcmp(argv[1], hook) == 0)
            return true;
    }
    return false;
}

void VelopackApp::Run(int argc, char** argv) const
{
    // Installing, updating and removing need nothing of the program's own, so
    // each step is complete as soon as it is recognised.
    if (IsHookInvocation(argc, argv))
        std::exit(0);

    // The mark is for this start alone, not for programs started from it.
    const QByteArray restartMark = qgetenv(VelopackLocator::RestartMarkName);
    qunsetenv(VelopackLocator::RestartMarkName);
    VelopackLocator::SetCurrent(VelopackLocator::FromExecutable(InstallPlatform::ExecutablePath(), _publicKey, restartMark));
    const std::optional<VelopackLocator>& locator = VelopackLocator::Current();
    // Just restarted by the updater: whatever still lies there is not tried
    // again now, which would loop.
    if (!locator || !restartMark.isEmpty())
        return;
    if (ApplyPending(*locator, argc, argv))
        std::exit(0);
}

bool VelopackApp::ApplyPending(const VelopackLocator& locator, int argc, char** argv)
{
    const std::optional<ReleaseEntry> pending = PendingRelease::Read(locator.PackagesDirectory);
    if (!pending)
        return false;
    if (pending->Version <= locator.CurrentVersion) {
        PendingRelease::Remove(locator.PackagesDirectory);
        return false;
    }
    const QString package = locator.PackagesDirectory + u'/' + pending->FileName;
    try {
        PackageCheck::VerifyFile(package, *pending, locator.PublicKey);
    } catch (const std::runtime_error&) {
        // Changed since it was downloaded: never applied, and not checked again.
        QFile::remove(package);
        PendingRelease::Remove(locator.PackagesDirectory);
        return false;
    }
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    try {
        UpdateExe::Apply(locator, *pending, false, locator.ProcessId, true, arguments);
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

} // namespace Quorvel::Update
