#pragma once

#include <QFuture>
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
    // restart, starts the program again with restartArguments. Returns the
    // updater's process id once it runs and has accepted the package. Throws
    // std::runtime_error when it cannot be started or ends first, and in a run
    // that was itself started after a failed update (so a failing update is
    // not tried over and over). The updater has no window, so silent changes
    // nothing it shows; it is noted in its log.
    static std::int64_t Apply(const VelopackLocator& locator, const ReleaseEntry& release, bool silent,
                              std::int64_t processId, bool restart, const QStringList& restartArguments);
    // The same, waiting for the updater's answer on a worker thread: for a
    // window, which must not stop while the updater checks a large package.
    // The future completes there, so callers continue with .then(context, ...).
    static QFuture<std::int64_t> ApplyAsync(const VelopackLocator& locator, const ReleaseEntry& release, bool silent,
                                            std::int64_t processId, bool restart, const QStringList& restartArguments);
    // Ends an updater that Apply started and that waits for this process,
    // before it has changed anything: the release stays downloaded for the
    // next start.
    static void CallOff(std::int64_t updaterId);
};

} // namespace Quorvel::Update
