#pragma once

#include <QByteArray>

namespace Quorvel::Update {

struct VelopackLocator;

// The installer's start hook. It runs before any window exists: started by the
// installer with one of its hook arguments it completes that step and ends the
// process; when a checked newer release already waits in the install's
// packages folder, it hands it to the updater and ends the process; on an
// ordinary start it returns. Either way it locates the install for the update
// check.
class VelopackApp {
public:
    static VelopackApp Build();

    // The key that releases must be signed with, in place of the built-in one.
    VelopackApp& SetPublicKey(const QByteArray& publicKey);

    void Run(int argc, char** argv) const;

    // True when the command line asks for one of the installer's steps.
    static bool IsHookInvocation(int argc, char** argv);

private:
    VelopackApp();

    // True when the updater took the pending release.
    static bool ApplyPending(const VelopackLocator& locator, int argc, char** argv);

    QByteArray _publicKey;
};

} // namespace Quorvel::Update
