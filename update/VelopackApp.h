#pragma once

namespace Quorvel::Update {

// The installer's start hook. It runs before any window exists: started by the
// installer with one of its hook arguments it completes that step and ends the
// process; on an ordinary start it returns.
class VelopackApp {
public:
    static VelopackApp Build();

    void Run(int argc, char** argv) const;

    // True when the command line asks for one of the installer's steps.
    static bool IsHookInvocation(int argc, char** argv);

private:
    VelopackApp() = default;
};

} // namespace Quorvel::Update
