#pragma once

#include <QStringList>

#include <cstdint>

namespace Quorvel::Update {

struct ReleaseEntry;
struct VelopackLocator;

// Hands a downloaded release to the updater of the running version.
class UpdateExe {
public:
    // Starts the updater as a separate process that checks the package,
    // waits until process processId has ended, applies the release and, with
    // restart, starts the program again with restartArguments. Returns once
    // the updater runs and has accepted the package. Throws std::runtime_error
    // when it cannot be started or ends first, and in a run that was itself
    // started after a failed update (so a failing update is not tried over and
    // over). The updater has no window, so silent changes nothing it shows; it
    // is noted in its log.
    static void Apply(const VelopackLocator& locator, const ReleaseEntry& release, bool silent, std::int64_t processId,
                      bool restart, const QStringList& restartArguments);
};

} // namespace Quorvel::Update
