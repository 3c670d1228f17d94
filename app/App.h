#pragma once

#include <QApplication>

namespace Quorvel {

class App : public QApplication {
    Q_OBJECT

public:
    App(int& argc, char** argv);

    // Sets the look: the Fusion style with its own default palette.
    void Initialize();

    // Creates and shows the main window; closing it ends the program.
    void OnFrameworkInitializationCompleted();
};

} // namespace Quorvel
