#pragma once

#include <QApplication>

namespace Quorvel {

class App : public QApplication {
    Q_OBJECT

public:
    App(int& argc, char** argv);

    // Sets the look: the Fusion style with its own default palette.
    void Initialize();
    // The same for any running application: Fusion, its palette, and a
    // focus frame that can be seen on every control.
    static void ApplyLook();

    // Creates and shows the main window; closing it ends the program.
    void OnFrameworkInitializationCompleted();
};

} // namespace Quorvel
