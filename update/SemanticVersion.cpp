#include "SemanticVersion.h"

#include <QList>
#include <QStringView>

#include <algorithm>
#include <tuple>

namespace Quorvel::Update {

namespace {

bool IsNumeric(QStringView identifier)
{
    if (identifier.isEmpty())
        return false;
    for (QChar c : identifier) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Dot-separated, non-empty identifiers of ASCII letters, digits and hyphens;
// in a pre-release a numeric one has no leading zero.
bool AreIdentifiers(QStringView text, bool prerelease)
{
    for (const QStringView identifier : text.split(u'.')) {
        if (identifier.isEmpty())
            return false;
        for (QChar c : identifier) {
            if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'-'))
                return false;
        }
        if (prerelease && identifier.size() > 1 && identifier.front() == u'0' && IsNumeric(identifier))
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
    // Read by hand rather than by a regular expression: the start hook reads
    // one on every start, and compiling a pattern costs a millisecond.
    if (text.size() > 128)
        return std::nullopt;
    QStringView rest(text);
    if (const qsizetype plus = rest.indexOf(u'+'); plus >= 0) {
        if (!AreIdentifiers(rest.sliced(plus + 1), false))
            return std::nullopt;
        rest = rest.first(plus);
    }
    SemanticVersion version;
    if (const qsizetype dash = rest.indexOf(u'-'); dash >= 0) {
        const QStringView prerelease = rest.sliced(dash + 1);
        if (!AreIdentifiers(prerelease, true))
            return std::nullopt;
        version._prerelease = prerelease.toString().split(u'.');
        rest = rest.first(dash);
    }
    const QList<QStringView> numbers = rest.split(u'.');
    if (numbers.size() != 3)
        return std::nullopt;
    std::uint64_t* const fields[] = {&version._major, &version._minor, &version._patch};
    for (qsizetype i = 0; i < 3; ++i) {
        const QStringView number = numbers[i];
        if (!IsNumeric(number) || number.size() > 18 || (number.size() > 1 && number.front() == u'0'))
            return std::nullopt;
        *fields[i] = number.toULongLong();
    }
    version._text = text;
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
