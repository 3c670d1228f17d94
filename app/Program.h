#pragma once

#include <memory>

namespace Quorvel {

class App;

class Program {
public:
    // The entry point: the installer's start hook first, then the application
    // until its last window closes. Returns the process exit code.
    static int Main(int& argc, char** argv);

    // The application object with its font and message handling, no window yet.
    static std::unique_ptr<App> BuildApp(int& argc, char** argv);
};

} // namespace Quorvel
