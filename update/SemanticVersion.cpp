#include "SemanticVersion.h"

#include <QRegularExpression>

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

namespace Quorvel::Update {

namespace {

bool IsNumeric(const QString& identifier)
{
    for (QChar c : identifier) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Numeric identifiers rank below alphanumeric ones and compare as numbers;
// leading zeros are refused, so equal numbers have equal texts.
std::strong_ordering CompareIdentifiers(const QString& a, const QString& b)
{
    const bool aNumeric = IsNumeric(a);
    const bool bNumeric = IsNumeric(b);
    if (aNumeric != bNumeric)
        return aNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
    if (aNumeric && a.size() != b.size())
        return a.size() <=> b.size();
    return QString::compare(a, b, Qt::CaseSensitive) <=> 0;
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::Parse(const QString& text)
{
    static const QRegularExpression pattern(
        uR"(^(0|[1-9][0-9]{0,17})\.(0|[1-9][0-9]{0,17})\.(0|[1-9][0-9]{0,17}))"
        uR"((?:-((?:0|[1-9][0-9]*|[0-9]*[A-Za-z-][0-9A-Za-z-]*)(?:\.(?:0|[1-9][0-9]*|[0-9]*[A-Za-z-][0-9A-Za-z-]*))*))?)"
        uR"((?:\+([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?\z)"_s);
    if (text.size() > 128)
        return std::nullopt;
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    SemanticVersion version;
    version._text = text;
    version._major = match.captured(1).toULongLong();
    version._minor = match.captured(2).toULongLong();
    version._patch = match.captured(3).toULongLong();
    if (match.hasCaptured(4))
        version._prerelease = match.captured(4).split(u'.');
    return version;
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const
{
    if (const auto order = std::tie(_major, _minor, _patch) <=> std::tie(other._major, other._minor, other._patch); order != 0)
        return order;
    // A pre-release ranks below its release.
    if (_prerelease.isEmpty() || other._prerelease.isEmpty())
        return _prerelease.isEmpty() <=> other._prerelease.isEmpty();
    for (qsizetype i = 0; i < std::min(_prerelease.size(), other._prerelease.size()); ++i) {
        if (const auto order = CompareIdentifiers(_prerelease[i], other._prerelease[i]); order != 0)
            return order;
    }
    return _prerelease.size() <=> other._prerelease.size();
}

} // namespace Quorvel::Update
