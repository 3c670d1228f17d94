#include "Program.h"

#include "App.h"
#include "VelopackApp.h"

#include <QFont>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace Quorvel {

namespace {

// Warnings and above go to standard error; debug and info output is dropped.
void WriteWarningsToStandardError(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

int Program::Main(int& argc, char** argv)
{
    Update::VelopackApp::Build().Run(argc, argv);

    // The application object gets the program's name alone: Qt's own options
    // (-platform, -style, -reverse ...) change nothing, as any other argument.
    int applicationArgc = std::min(argc, 1);
    const std::unique_ptr<App> app = BuildApp(applicationArgc, argv);
    app->Initialize();
    app->OnFrameworkInitializationCompleted();
    return app->exec();
}

std::unique_ptr<App> Program::BuildApp(int& argc, char** argv)
{
    qInstallMessageHandler(WriteWarningsToStandardError);
    auto app = std::make_unique<App>(argc, argv);
    QFont font = QApplication::font();
    font.setFamilies({u"Inter"_s});
    QApplication::setFont(font);
    return app;
}

} // namespace Quorvel
