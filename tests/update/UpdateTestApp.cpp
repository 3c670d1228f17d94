// A small program that links the update layer but not the window, for the
// end-to-end tests. Run from an install, it runs the start hook, notes its
// version in the file named by QUORVEL_TEST_OUTPUT, checks the feed named by
// QUORVEL_TEST_FEED and applies a newer release as the real program does.
// Exit codes: 0 after handing over to the updater, 10 when up to date, 11
// when the check failed.
#include "UpdateExe.h"
#include "UpdateManager.h"
#include "VelopackApp.h"
#include "VelopackLocator.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;
using namespace Quorvel::Update;

namespace {

QString Version()
{
    const std::optional<VelopackLocator>& locator = VelopackLocator::Current();
    return locator ? locator->CurrentVersion.Text() : u"not-installed"_s;
}

void Note(const QString& line)
{
    QFile file(qEnvironmentVariable("QUORVEL_TEST_OUTPUT"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write((Version() + u' ' + line + u'\n').toUtf8());
}

} // namespace

int main(int argc, char** argv)
{
    VelopackApp::Build().SetPublicKey(qgetenv("QUORVEL_TEST_PUBLIC_KEY")).Run(argc, argv);
    QCoreApplication app(argc, argv);
    const std::optional<VelopackLocator>& locator = VelopackLocator::Current();
    QStringList started = {u"started"_s};
    if (locator && !locator->RestartMark.isEmpty())
        started << QString::fromLatin1(locator->RestartMark);
    started << app.arguments().mid(1);
    Note(started.join(u' '));

    const auto failed = [&app](const std::exception& error) {
        Note(u"failed: "_s + QString::fromUtf8(error.what()));
        app.exit(11);
    };
    try {
        auto manager = std::make_shared<UpdateManager>(UpdateManager::CreateSimpleSource(qEnvironmentVariable("QUORVEL_TEST_FEED")));
        manager->CheckForUpdatesAsync()
            .then(&app,
                  [&app, manager](const std::optional<UpdateInfo>& info) {
                      if (!info) {
                          Note(u"up to date"_s);
                          app.exit(10);
                          return QtFuture::makeReadyFuture();
                      }
                      return manager->DownloadUpdatesAsync(*info).then(&app, [manager, release = info->TargetFullRelease] {
                          const VelopackLocator& installed = *manager->Locator();
                          UpdateExe::Apply(installed, release, false, installed.ProcessId, true, {});
                          Note(u"handed over"_s);
                          std::_Exit(0);
                      });
                  })
            .unwrap()
            .onFailed(&app, failed);
    } catch (const std::exception& error) {
        failed(error);
        return 11;
    }
    return app.exec();
}
