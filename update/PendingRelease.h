#pragma once

#include "ReleaseEntry.h"

#include <QString>

#include <optional>

namespace Quorvel::Update {

// The note in an install's packages folder that names the downloaded release
// waiting to be applied, with its feed entry for checking it again.
class PendingRelease {
public:
    static inline const QString FileName = QStringLiteral("pending.json");

    // Nothing when there is no note or it cannot be read.
    static std::optional<ReleaseEntry> Read(const QString& packagesDirectory);
    // Replaces the note in one step; throws std::runtime_error.
    static void Write(const QString& packagesDirectory, const ReleaseEntry& entry);
    static void Remove(const QString& packagesDirectory);
    // Removes the downloads (*.partial) that a run left unfinished.
    static void RemoveUnfinishedDownloads(const QString& packagesDirectory);
};

} // namespace Quorvel::Update
