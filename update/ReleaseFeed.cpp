/*
 * Reads and writes releases.json and picks the newest release among its entries. Parse refuses the
 * whole feed when any one entry is malformed, and Serialize writes the entries sorted by version.
 */
#include "ReleaseFeed.h"

#include "Fail.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace Quorvel::Update {

QList<ReleaseEntry> ReleaseFeed::Parse(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        Fail(u"releases.json is not JSON: %1"_s.arg(error.errorString()));
    // A top-level array or other non-object gives an empty object here, so it fails as having no
    // list.
    const QJsonValue releases = document.object().value(u"releases"_s);
    if (!releases.isArray())
        Fail(u"releases.json has no list \"releases\"."_s);
    QList<ReleaseEntry> entries;
    for (const QJsonValue& value : releases.toArray()) {
        if (!value.isObject())
            Fail(u"releases.json lists a release that is no object."_s);
        entries.append(ReleaseEntry::FromJson(value.toObject()));
    }
    return entries;
}

QByteArray ReleaseFeed::Serialize(QList<ReleaseEntry> releases)
{
    // std::sort is not stable, so entries whose versions compare equal come out in no set order.
    std::sort(releases.begin(), releases.end(), [](const ReleaseEntry& a, const ReleaseEntry& b) { return a.Version < b.Version; });
    QJsonArray list;
    for (const ReleaseEntry& entry : std::as_const(releases))
        list.append(entry.ToJson());
    return QJsonDocument(QJsonObject{{u"releases"_s, list}}).toJson();
}

std::optional<ReleaseEntry> ReleaseFeed::Newest(const QList<ReleaseEntry>& releases, const std::optional<SemanticVersion>& above)
{
    std::optional<ReleaseEntry> newest;
    for (const ReleaseEntry& entry : releases) {
        // Strict > on both sides means an entry equal to above is not offered, and among equal
        // versions the first listed is kept. With above 1.2.0 and entries 1.1.0, 1.3.0 and 1.2.5,
        // the result is 1.3.0; an empty list gives nothing.
        if ((!above || entry.Version > *above) && (!newest || entry.Version > newest->Version))
            newest = entry;
    }
    return newest;
}

} // namespace Quorvel::Update
