#pragma once

#include <QString>
#include <QStringList>

#include <compare>
#include <cstdint>
#include <optional>

namespace Quorvel::Update {

// A release version "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]", ordered by
// semantic-versioning precedence (build metadata does not count). Its text is
// also the name of the release's folder in an install, so only the strict
// form is accepted.
class SemanticVersion {
public:
    // Nothing when text is not a version.
    static std::optional<SemanticVersion> Parse(const QString& text);

    const QString& Text() const { return _text; }

    std::strong_ordering operator<=>(const SemanticVersion& other) const;
    bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }

private:
    SemanticVersion() = default;

    QString _text;
    std::uint64_t _major = 0;
    std::uint64_t _minor = 0;
    std::uint64_t _patch = 0;
    QStringList _prerelease;
};

} // namespace Quorvel::Update
