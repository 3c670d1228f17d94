/*
 * Checks that SemanticVersion::Parse accepts only strict MAJOR.MINOR.PATCH versions, with optional
 * pre-release and build parts, and rejects anything else. It also checks that comparison follows
 * semantic version precedence and ignores build metadata.
 */
#include "SemanticVersion.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Quorvel::Update::SemanticVersion;

TEST(SemanticVersion, OnlyTheStrictFormIsAVersion)
{
    for (const QString& text : {u"1.0.0"_s, u"0.0.0"_s, u"10.20.30"_s, u"1.0.0-alpha.1"_s, u"1.0.0-0.3.7"_s,
                                u"1.0.0-x-y.z"_s, u"1.0.0+build.5"_s, u"1.0.0-rc.1+sha.abc"_s}) {
        EXPECT_TRUE(SemanticVersion::Parse(text)) << text.toStdString();
    }
    // Each string is refused for a different reason. Examples include a missing part, a "v"
    // prefix, leading zeros in a number or numeric identifier, empty identifiers, trailing
    // whitespace or newline, path pieces, and a non-ASCII digit.
    for (const QString& text : {u""_s, u"1"_s, u"1.0"_s, u"v1.0.0"_s, u"01.0.0"_s, u"1.0.0-01"_s, u"1.0.0-"_s,
                                u"1.0.0+"_s, u"1.0.0\n"_s, u"1.0.0/.."_s, u"../1.0.0"_s, u"1.0.0-a..b"_s,
                                u"1.\u0661.0"_s, u"1.0.0 "_s}) {
        EXPECT_FALSE(SemanticVersion::Parse(text)) << text.toStdString();
    }
}

TEST(SemanticVersion, OrdersByPrecedence)
{
    // Each is lower than the next.
    const QStringList ordered = {u"0.9.9"_s, u"1.0.0-alpha"_s, u"1.0.0-alpha.1"_s, u"1.0.0-alpha.beta"_s,
                                 u"1.0.0-beta"_s, u"1.0.0-beta.2"_s, u"1.0.0-beta.11"_s, u"1.0.0-rc.1"_s,
                                 u"1.0.0"_s, u"1.0.1"_s, u"1.2.0"_s, u"1.10.0"_s, u"2.0.0"_s, u"100000000000.0.0"_s};
    // Only neighbouring pairs are compared. For example, beta.2 < beta.11 because numeric
    // identifiers compare as numbers, rc.1 < 1.0.0 because a pre-release ranks below its release,
    // and the last entry's major number needs more than 32 bits.
    for (qsizetype i = 0; i + 1 < ordered.size(); ++i) {
        EXPECT_LT(*SemanticVersion::Parse(ordered[i]), *SemanticVersion::Parse(ordered[i + 1]))
            << ordered[i].toStdString() << " < " << ordered[i + 1].toStdString();
    }
    // Build metadata takes no part in precedence, so "+a" and "+b" compare equal.
    EXPECT_EQ(*SemanticVersion::Parse(u"1.0.0+a"_s), *SemanticVersion::Parse(u"1.0.0+b"_s));
}
