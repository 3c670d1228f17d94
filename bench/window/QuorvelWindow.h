#pragma once

// Starts the whole Quorvel window as its entry point does, for the window
// benchmarks that link the program: the application object, its look, the
// window shown. Returns the window; the application lives in app.
#include "App.h"
#include "MainWindow.h"
#include "Program.h"

#include <QApplication>

#include <memory>

inline Quorvel::MainWindow* StartQuorvelWindow(std::unique_ptr<Quorvel::App>& app, char** argv)
{
    static int appArgc = 1;
    app = Quorvel::Program::BuildApp(appArgc, argv);
    app->Initialize();
    app->OnFrameworkInitializationCompleted();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Quorvel::MainWindow*>(widget))
            return window;
    }
    return nullptr;
}
