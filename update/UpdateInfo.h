#pragma once

#include "ReleaseEntry.h"

namespace Quorvel::Update {

// The outcome of a check that found a newer release.
struct UpdateInfo {
    // The full package of the newest release, the one to apply.
    ReleaseEntry TargetFullRelease;
};

} // namespace Quorvel::Update
