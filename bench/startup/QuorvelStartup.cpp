// Starts Quorvel as its own entry point does and quits after the first paint.
#include "App.h"
#include "FirstPaintQuit.h"
#include "Program.h"

int main(int argc, char** argv)
{
    const auto app = Quorvel::Program::BuildApp(argc, argv);
    FirstPaintQuit quit;
    app->installEventFilter(&quit);
    app->Initialize();
    app->OnFrameworkInitializationCompleted();
    return app->exec();
}
