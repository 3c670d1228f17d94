#include "EnvironmentFile.h"

#include "../support/QtPrinters.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Quorvel::Core;
using namespace Qt::StringLiterals;

namespace {

using Environments = std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>>;

Environments Parsed(const QString& json)
{
    Environments environments;
    for (const auto& [name, variables] : EnvironmentFile::Parse(json))
        environments.emplace_back(name, std::vector<std::pair<QString, QString>>(variables.begin(), variables.end()));
    return environments;
}

} // namespace

// The environments come out while the reader is still on its way, but the
// whole text must still be strict JSON without a repeated top-level name:
// what follows an environment that repeats a variable's name can still fail
// the file.
TEST(EnvironmentFileTest, WhatFollowsADroppedEnvironmentStillCounts)
{
    const Environments first = {{u"a"_s, {{u"x"_s, u"1"_s}}}};
    struct Case {
        const char* Name;
        QString Json;
        Environments Expected;
    };
    const Case cases[] = {
        {"a later environment", uR"({"a": {"x": "1"}, "b": {"y": 1, "y": 2}, "c": {"z": 3}})"_s, first},
        {"a later syntax error", uR"({"a": {"x": "1"}, "b": {"y": 1, "y": 2}, "c": {"z": 3,}})"_s, {}},
        {"a later repeat of the dropped name", uR"({"a": {"x": "1"}, "b": {"y": 1, "y": 2}, "b": {}})"_s, {}},
        {"a later repeat of an ignored name", uR"({"n": 1, "a": {"x": "1"}, "b": {"y": 1, "y": 2}, "n": {}})"_s, {}},
        {"a later value nested too deep",
         uR"({"a": {"x": "1"}, "b": {"y": 1, "y": 2}, "c": {"z": )"_s + QString(63, u'[') + QString(63, u']') + u"}}"_s, {}},
        {"a repeat inside a later value", uR"({"a": {"x": "1"}, "b": {"y": 1, "y": 2}, "c": {"z": {"k": 1, "k": 2}}})"_s, first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Parsed(c.Json), c.Expected);
    }
}

// Members of ignored values and of values written anew are no environments
// and no variables, whatever their names; environments that share variable
// names keep their own values.
TEST(EnvironmentFileTest, OnlyTheTopTwoLevelsAreEnvironmentsAndVariables)
{
    const Environments expected = {
        {u"e"_s, {{u"k"_s, u"1"_s}, {u"v"_s, u"{\r\n  \"e\": {},\r\n  \"k\": 2\r\n}"_s}}},
        {u"f"_s, {{u"k"_s, u"3"_s}}},
    };
    EXPECT_EQ(Parsed(uR"({"list": [{"e": {"k": 0}}, "f"], "e": {"k": 1, "v": {"e": {}, "k": 2}}, "f": {"k": 3}})"_s), expected);
}
