#include "VelopackApp.h"

#include <cstdlib>
#include <cstring>

namespace Quorvel::Update {

namespace {

const char* const HookArguments[] = {
    "--veloapp-install", "--veloapp-updated", "--veloapp-obsolete", "--veloapp-uninstall",
    "--squirrel-install", "--squirrel-updated", "--squirrel-obsolete", "--squirrel-uninstall",
};

} // namespace

VelopackApp VelopackApp::Build()
{
    return VelopackApp();
}

bool VelopackApp::IsHookInvocation(int argc, char** argv)
{
    // A hook argument counts only when a version follows it.
    if (argc < 3 || std::strlen(argv[2]) == 0)
        return false;
    for (const char* hook : HookArguments) {
        if (std::strcmp(argv[1], hook) == 0)
            return true;
    }
    return false;
}

void VelopackApp::Run(int argc, char** argv) const
{
    // Installing, updating and removing need nothing of the program's own, so
    // each step is complete as soon as it is recognised.
    if (IsHookInvocation(argc, argv))
        std::exit(0);
}

} // namespace Quorvel::Update
