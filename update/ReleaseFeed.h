#pragma once

#include "ReleaseEntry.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace Quorvel::Update {

// releases.json: {"releases": [entry, ...]}, one entry per full release.
class ReleaseFeed {
public:
    // Every entry; throws std::runtime_error when the text is not such a
    // document or any entry is malformed.
    static QList<ReleaseEntry> Parse(const QByteArray& json);
    // Sorted by version, as the release tool writes it.
    static QByteArray Serialize(QList<ReleaseEntry> releases);

    // The newest entry, when one is newer than above (when given).
    static std::optional<ReleaseEntry> Newest(const QList<ReleaseEntry>& releases,
                                              const std::optional<SemanticVersion>& above = std::nullopt);
};

} // namespace Quorvel::Update
