// Starts Quorvel as its own entry point does, the start hook first and the
// update check as the window opens, and quits after the first paint.
#include "App.h"
#include "FirstPaintQuit.h"
#include "Program.h"
#include "VelopackApp.h"

int main(int argc, char** argv)
{
    Quorvel::Update::VelopackApp::Build().Run(argc, argv);
    const auto app = Quorvel::Program::BuildApp(argc, argv);
    FirstPaintQuit quit;
    app->installEventFilter(&quit);
    app->Initialize();
    app->OnFrameworkInitializationCompleted();
    return app->exec();
}
