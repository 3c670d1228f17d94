/*
 * Tests how EnvironmentManager loads env.json from a directory into ordered environments of
 * variables, and how it replaces {{name}} references in text and requests. The fixture writes
 * bytes to env.json in a temporary directory and calls Load on that directory. It then copies the
 * result into plain vectors of pairs, so that order and values compare directly. Cases cover
 * byte-order marks, how scalar, array and object values become text, strictness of the JSON, what
 * unreadable files leave behind, nesting depth and peak memory while loading. A randomized run
 * compares Replace against a PCRE reference.
 */
#include "EnvironmentManager.h"

#include "../support/FileBytes.h"
#include "../support/PcreReplace.h"
#include "../support/ProcessMemory.h"
#include "../support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quorvel::Core;
using namespace Qt::StringLiterals;

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;
using Environments = std::vector<std::pair<QString, Pairs>>;

// Copies the map in its iteration order, so comparisons check the order of members as well as
// their values.
Pairs PairsOf(const OrderedMap<QString, QString>& map)
{
    return Pairs(map.begin(), map.end());
}

// Builds Variables by setting each pair in the order given.
EnvironmentManager::Variables VariablesOf(const Pairs& pairs)
{
    EnvironmentManager::Variables variables;
    for (const auto& [name, value] : pairs)
        variables.Set(name, value);
    return variables;
}

class EnvironmentManagerTest : public ::testing::Test {
protected:
    void WriteEnvJson(const QByteArray& bytes) { WriteBytes(QDir(_dir.path()).filePath(u"env.json"_s), bytes); }

    // Writes the bytes, loads the directory, and returns the manager's environments in their
    // stored order.
    Environments Load(const QByteArray& bytes)
    {
        WriteEnvJson(bytes);
        _manager.Load(_dir.path());
        Environments environments;
        for (const auto& [name, variables] : _manager.Environments)
            environments.emplace_back(name, PairsOf(variables));
        return environments;
    }

    // Wraps one JSON value as variable v of environment e and returns its text. Any other shape of
    // result returns a marker that no expected text equals, so a failed load shows up as a
    // mismatch.
    QString LoadValue(const QByteArray& valueJson)
    {
        const Environments loaded = Load("{\"e\": {\"v\": " + valueJson + "}}");
        if (loaded.size() != 1 || loaded[0].second.size() != 1)
            return u"(not loaded)"_s;
        return loaded[0].second[0].second;
    }

    QTemporaryDir _dir;
    EnvironmentManager _manager;
};

TEST_F(EnvironmentManagerTest, LoadsObjectMembersInFileOrder)
{
    const Environments expected = {
        {u"zeta"_s, {{u"b"_s, u"1"_s}, {u"a"_s, u"2"_s}}},
        {u"alpha"_s, {}},
    };
    // Only object members at the top level become environments. String, number, array, boolean and
    // null members are skipped, and the order of the file is kept: zeta before alpha, and b before
    // a.
    EXPECT_EQ(Load(R"({"zeta": {"b": "1", "a": "2"}, "s": "x", "n": 5, "list": [{}], "t": true,
                       "nil": null, "alpha": {}})"),
              expected);
}

TEST_F(EnvironmentManagerTest, ReadsTheFileByItsByteOrderMark)
{
    const QString json = u"{\"\u00E9t\u00E9\": {\"k\": \"\u20AC\"}}"_s;
    const Environments expected = {{u"\u00E9t\u00E9"_s, {{u"k"_s, u"\u20AC"_s}}}};
    EXPECT_EQ(Load("\xEF\xBB\xBF" + json.toUtf8()), expected);
    // UTF-8 after its three-byte mark and UTF-16 little-endian after FF FE must yield the same
    // names and values.
    EXPECT_EQ(Load(QByteArray("\xFF\xFE", 2) + QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(json))), expected);
}

TEST_F(EnvironmentManagerTest, KeepsALeadingZeroWidthNoBreakSpaceInNamesAndValues)
{
    // U+FEFF at the start of a name or value is text, not a byte-order mark.
    const Environments expected = {{u"\uFEFFe"_s, {{u"\uFEFFk"_s, u"\uFEFFv"_s}, {u"w"_s, u"[\r\n  \"\uFEFF\"\r\n]"_s}}}};
    EXPECT_EQ(Load("{\"\xEF\xBB\xBF" "e\": {\"\\ufeffk\": \"\xEF\xBB\xBFv\", \"w\": [\"\\uFEFF\"]}}"), expected);
}

TEST_F(EnvironmentManagerTest, TurnsScalarValuesIntoText)
{
    struct Case {
        QByteArray json;
        QString text;
    };
    // Strings are unescaped, and numbers keep their written form character for character even
    // beyond double range, such as 1e400 or 400 nines. Booleans keep their words and null becomes
    // empty text.
    const Case cases[] = {
        {R"("a\"b\\\u00e9\n\/")", u"a\"b\\\u00e9\n/"_s},
        {R"("1e999 \"2\" -3")", u"1e999 \"2\" -3"_s},
        {R"("\ud83d\ude00")", u"\U0001F600"_s},
        {"1.50", u"1.50"_s},
        {"1e3", u"1e3"_s},
        {"-0.0E-400", u"-0.0E-400"_s},
        {"123456789012345678901234567890", u"123456789012345678901234567890"_s},
        {"1e400", u"1e400"_s},
        {R"(["x\\", 1e400, "\"", 2])", u"[\r\n  \"x\\\\\",\r\n  1e400,\r\n  \"\\\"\",\r\n  2\r\n]"_s},
        {"[-1E+309, 2, 0.5e999, " + QByteArray(400, '9') + "]",
         u"[\r\n  -1E+309,\r\n  2,\r\n  0.5e999,\r\n  "_s + QString(400, u'9') + u"\r\n]"},
        {"true", u"true"_s},
        {"false", u"false"_s},
        {"null", u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        EXPECT_EQ(LoadValue(c.json), c.text);
    }
}

TEST_F(EnvironmentManagerTest, WritesObjectAndArrayValuesIndented)
{
    // Objects keep their member order and a repeated name inside a value, such as "k" twice. Each
    // nested level indents by two more spaces, and strings inside are escaped again.
    EXPECT_EQ(LoadValue(R"({"b": [1.50, "x", true, null, {}], "a": {"k": [], "k": -2e5}, "q": "say \"hi\"\n"})"),
              u"{\r\n"
              "  \"b\": [\r\n"
              "    1.50,\r\n"
              "    \"x\",\r\n"
              "    true,\r\n"
              "    null,\r\n"
              "    {}\r\n"
              "  ],\r\n"
              "  \"a\": {\r\n"
              "    \"k\": [],\r\n"
              "    \"k\": -2e5\r\n"
              "  },\r\n"
              "  \"q\": \"say \\\"hi\\\"\\n\"\r\n"
              "}"_s);
    // Empty containers stay on one line; only a non-empty container breaks across lines.
    EXPECT_EQ(LoadValue("[]"), u"[]"_s);
    EXPECT_EQ(LoadValue("{}"), u"{}"_s);
    EXPECT_EQ(LoadValue("[[]]"), u"[\r\n  []\r\n]"_s);
}

TEST_F(EnvironmentManagerTest, WrittenStringsAreValidJson)
{
    // Every control character from U+0001 to U+001F plus quote, backslash, slash, a line separator
    // and a character outside the BMP, used as both name and value.
    QString awkward;
    for (char16_t c = 1; c < 0x20; ++c)
        awkward += QChar(c);
    awkward += u"\"\\/\u00E9\u2028\U0001F600"_s;
    const QJsonObject original{{awkward, awkward}};
    const QString written = LoadValue(QJsonDocument(original).toJson(QJsonDocument::Compact));

    QJsonParseError error;
    // The manager's own object text must reparse with Qt's parser into the same object, which
    // checks its escaping of every one of those characters.
    const QJsonDocument reread = QJsonDocument::fromJson(written.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << written.toStdString();
    EXPECT_EQ(reread.object(), original);
}

TEST_F(EnvironmentManagerTest, InvalidFilesLoadNothing)
{
    struct Case {
        const char* name;
        QByteArray json;
    };
    // Each case must fail the whole file. Only strict JSON with a single top-level object is
    // accepted. Comments, trailing commas and malformed numbers fail, even past double range, as
    // do raw control characters, unpaired surrogate escapes and a repeated top-level name.
    const Case cases[] = {
        {"top-level array", R"([{"e": {"k": "v"}}])"},
        {"top-level null", "null"},
        {"top-level string", R"("e")"},
        {"empty file", ""},
        {"line comment", "{\"e\": {\"k\": \"v\"} // note\n}"},
        {"block comment", R"({"e": /* note */ {"k": "v"}})"},
        {"trailing comma in an environment", R"({"e": {"k": "v",}})"},
        {"trailing comma at the top", R"({"e": {"k": "v"},})"},
        {"single quotes", R"({'e': {'k': 'v'}})"},
        {"NaN", R"({"e": {"k": NaN}})"},
        {"huge number run into text", R"({"e": {"k": 1e999x}})"},
        {"huge number with a second exponent", R"({"e": {"k": 1e999e5}})"},
        {"huge number with a second fraction", R"({"e": {"k": 1e999.5}})"},
        {"two fractions", R"({"e": {"k": 12.5.3}})"},
        {"plus sign", R"({"e": {"k": +1}})"},
        {"fraction without digits", R"({"e": {"k": 1.}})"},
        {"leading zero", R"({"e": {"k": 01}})"},
        {"raw tab in a string", "{\"e\": {\"k\": \"a\tb\"}}"},
        {"second top-level value", R"({"e": {"k": "v"}} {})"},
        {"NUL after the value", QByteArray("{\"e\": {\"k\": \"v\"}}\0{", 19)},
        {"lone high surrogate escape", R"({"e": {"k": "\ud800"}})"},
        {"lone low surrogate escape", R"({"e": {"k": "\udc00"}})"},
        {"lone surrogate escape in a name", R"({"e": {"\udc00": "v"}})"},
        {"repeated environment name", R"({"a": {"x": "1"}, "b": {}, "a": {}})"},
        {"repeated top-level name of a non-environment", R"({"n": 1, "e": {"k": "v"}, "n": 2})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A stale environment is set before each load, so each check also proves that a failed
        // load clears what was there.
        _manager.Environments.Set(u"stale"_s, {});
        EXPECT_EQ(Load(c.json), Environments());
    }
}

TEST_F(EnvironmentManagerTest, RepeatedVariableKeepsOnlyTheEnvironmentsBefore)
{
    const Environments expected = {{u"a"_s, {{u"x"_s, u"1"_s}}}};
    // Environment b repeats variable y, so b and everything after it is dropped while a, which
    // came before, is kept.
    EXPECT_EQ(Load(R"({"a": {"x": "1"}, "b": {"y": "1", "y": "2"}, "c": {"z": "3"}})"), expected);
}

TEST_F(EnvironmentManagerTest, NestsAtMostSixtyFourLevels)
{
    // The top-level object and the environment are two of the levels.
    auto nested = [](int arrays) -> QByteArray { return "{\"e\": {\"v\": " + QByteArray(arrays, '[') + QByteArray(arrays, ']') + "}}"; };
    const Environments loaded = Load(nested(62));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(loaded[0].second[0].second.startsWith(u"[\r\n  [\r\n"_s));
    EXPECT_EQ(Load(nested(63)), Environments());
    // A million levels fail at the 65th, long before the stack runs out.
    EXPECT_EQ(Load("{\"e\": {\"v\": " + QByteArray(1000000, '[') + "}}"), Environments());
}

// Loading holds no more than a small multiple of the file: no tree of the
// whole document comes first. Two shapes of about 10 MB: many small
// environments, and a long array of numbers as one variable's value.
TEST_F(EnvironmentManagerTest, LoadingTakesASmallMultipleOfTheFile)
{
    // About 75,000 environments of three variables each. Padding the index to six digits keeps
    // every entry the same length.
    QByteArray environments = "{\n";
    for (int i = 0; i < 75'000; ++i) {
        const QByteArray number = QByteArray::number(i).rightJustified(6, '0');
        environments += QByteArray(i > 0 ? ",\n" : "") + "  \"env-" + number + "\": {\n    \"baseUrl\": \"https://api-" + number
            + ".example.com/v1\",\n    \"token\": \"0123456789abcdef0123456789abcdef\",\n    \"timeout\": 30\n  }";
    }
    environments += "\n}\n";
    // 1.7 million five-digit numbers from 10000 to 99999, each followed by a comma. A final 0
    // closes the array without a trailing comma.
    QByteArray numbers = "{\"e\": {\"v\": [";
    for (int i = 0; i < 1'700'000; ++i)
        numbers += QByteArray::number(10'000 + i % 90'000) + ',';
    numbers += "0]}}";

    struct Case {
        const char* Name;
        // Held by reference, so the two large files built above are not copied per case.
        const QByteArray& Json;
        qsizetype Environments;
        QString LastValue;
    };
    // The last value checked: the third variable of the last small environment is 30, and the
    // array ends with its final 0 on its own line.
    const Case cases[] = {
        {"small environments", environments, 75'000, u"30"_s},
        {"an array of numbers", numbers, 1, u"\r\n  0\r\n]"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteEnvJson(c.Json);
        // What the case before freed goes back, so that this one cannot reuse it unseen.
        malloc_trim(0);
        // The resident size is read after resetting the peak, so VmHWM minus it afterwards is the
        // growth during Load alone.
        ProcessMemory::ResetPeak();
        const qint64 before = ProcessMemory::StatusKb("VmRSS:");
        _manager.Load(_dir.path());
        const qint64 peakKb = ProcessMemory::StatusKb("VmHWM:") - before;

        ASSERT_EQ(_manager.Environments.Size(), c.Environments);
        const EnvironmentManager::Variables& last = _manager.Environments.At(c.Environments - 1).second;
        EXPECT_TRUE(last.At(last.Size() - 1).second.endsWith(c.LastValue));
#if !defined(__SANITIZE_ADDRESS__)
        // The sanitizer pads every allocation and holds freed memory back.
        EXPECT_LT(peakKb * 1024, c.Json.size() * 15) << "peak " << peakKb << " KB for a file of " << c.Json.size() / 1024 << " KB";
#endif
        // Emptied so that the next case starts without this case's environments still held.
        _manager.Environments = {};
    }
}

TEST_F(EnvironmentManagerTest, NoReadableFileLeavesNoEnvironments)
{
    // A loaded environment must vanish whenever the next Load finds no readable env.json. That
    // covers an empty directory, a path that does not exist, and an env.json that is itself a
    // directory.
    Load(R"({"e": {"k": "v"}})");
    ASSERT_EQ(_manager.Environments.Size(), 1);

    QTemporaryDir empty;
    _manager.Load(empty.path());
    EXPECT_TRUE(_manager.Environments.IsEmpty());

    Load(R"({"e": {"k": "v"}})");
    _manager.Load(empty.path() + u"/missing"_s);
    EXPECT_TRUE(_manager.Environments.IsEmpty());

    Load(R"({"e": {"k": "v"}})");
    ASSERT_TRUE(QDir(empty.path()).mkdir(u"env.json"_s));
    _manager.Load(empty.path());
    EXPECT_TRUE(_manager.Environments.IsEmpty());
}

TEST_F(EnvironmentManagerTest, AnythingButARegularFileLoadsNothing)
{
    // A named pipe would block the load and /dev/zero would never end.
    const QByteArray path = QFile::encodeName(QDir(_dir.path()).filePath(u"env.json"_s));
    // The empty target puts a named pipe in place of the file; /dev/zero is reached through a
    // symbolic link.
    for (const char* target : {"", "/dev/zero"}) {
        SCOPED_TRACE(target);
        Load(R"({"e": {"k": "v"}})");
        ASSERT_EQ(_manager.Environments.Size(), 1);
        ASSERT_EQ(unlink(path.constData()), 0);
        ASSERT_EQ(*target ? symlink(target, path.constData()) : mkfifo(path.constData(), 0600), 0);
        _manager.Load(_dir.path());
        EXPECT_TRUE(_manager.Environments.IsEmpty());
        ASSERT_EQ(unlink(path.constData()), 0);
    }
}

TEST(EnvironmentManagerReplace, ReplacesReferences)
{
    const auto variables = VariablesOf({
        {u"name"_s, u"N"_s},
        {u"host"_s, u"h.test"_s},
        {u"empty"_s, QString()},
        {u"ref"_s, u"{{name}}"_s},
    });
    struct Case {
        QString text;
        QString expected;
    };
    // Names match case-sensitively and may be padded with whitespace, including U+00A0, U+3000 and
    // carriage return, but a line feed breaks the reference. Unknown names stay as written, and a
    // value that holds a reference is not expanded again. A reference spans from the first {{ to
    // the next }}, so {{{name}}} and {{ {{name}} stay unchanged.
    const Case cases[] = {
        {u""_s, u""_s},
        {u"{{name}}"_s, u"N"_s},
        {u"http://{{host}}/{{name}}?q={{empty}}"_s, u"http://h.test/N?q="_s},
        {u"{{ name\t}} {{\u00A0name\u3000}} {{name\r}}"_s, u"N N N"_s},
        {u"{{Name}} {{unknown}} {{name}}"_s, u"{{Name}} {{unknown}} N"_s},
        {u"{{na\nme}}"_s, u"{{na\nme}}"_s},
        {u"{{x\n{{name}}"_s, u"{{x\nN"_s},
        {u"{{name}}{{name}}"_s, u"NN"_s},
        {u"{{{name}}}"_s, u"{{{name}}}"_s},
        {u"{{name}}}"_s, u"N}"_s},
        {u"{{}}"_s, u"{{}}"_s},
        {u"{{ {{name}}"_s, u"{{ {{name}}"_s},
        {u"{{ref}}"_s, u"{{name}}"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(EnvironmentManager::Replace(c.text, variables), c.expected);
    }
    // The optional overload keeps an absent text absent and an empty text empty.
    EXPECT_EQ(EnvironmentManager::Replace(std::optional<QString>(), variables), std::nullopt);
    EXPECT_EQ(EnvironmentManager::Replace(std::optional<QString>(u""_s), variables), u""_s);
}

// The plain-code scan must replace exactly the matches of the reference pattern
// on a regular-expression engine whose "." excludes only the line feed.
TEST(EnvironmentManagerReplace, MatchesThePatternOnPcre)
{
    const PcreReplace reference;
    // Variable b's value {{a}} checks that substituted text is not scanned again, and the name }
    // checks a brace inside a name.
    const auto variables = VariablesOf({{u"a"_s, u"<A>"_s}, {u"}"_s, u"<brace>"_s}, {u"b"_s, u"{{a}}"_s}});
    // Braces appear twice each so that runs of braces come up often. The spaces, em space,
    // carriage return and line feed exercise trimming and the line-feed rule.
    const QStringList alphabet = {u"{"_s, u"{"_s, u"{{"_s, u"}"_s, u"}"_s, u"}}"_s, u"a"_s, u"b"_s,
                                  u" "_s, u"\u2003"_s, u"\n"_s, u"\r"_s, u"x"_s};
    // The fixed seed makes every run produce the same 5000 texts of up to 24 pieces each.
    std::mt19937 random(1217);
    std::uniform_int_distribution<qsizetype> piece(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 5000; ++round) {
        QString text;
        for (int i = length(random); i > 0; --i)
            text += alphabet[piece(random)];
        ASSERT_EQ(EnvironmentManager::Replace(text, variables), reference.Replace(text, variables)) << "round " << round;
    }
}

TEST_F(EnvironmentManagerTest, AppliesTheChosenEnvironment)
{
    Load(R"({"dev": {"host": "dev.test", "token": "t1", "h": "X-Name", "m": "POST", "ct": "text/plain"},
             "prod": {"host": "prod.test"}})");

    HttpRequestModel request;
    request.Method = u"{{m}}"_s;
    request.Url = u"https://{{host}}/items?token={{ token }}&x={{missing}}"_s;
    request.Headers.Set(u"{{h}}"_s, u"first"_s);
    request.Headers.Set(u"Authorization"_s, u"Bearer {{token}}"_s);
    request.Headers.Set(u"X-Name"_s, u"second"_s);
    request.Body = u"{\"host\": \"{{host}}\"}"_s;
    request.ContentType = u"{{ct}}"_s;
    const HttpRequestModel original = request;

    HttpRequestModel expected;
    expected.Method = u"{{m}}"_s;
    expected.Url = u"https://dev.test/items?token=t1&x={{missing}}"_s;
    // The header name {{h}} becomes X-Name in first place. The later X-Name header sets that same
    // name, so its value second replaces first while the position stays.
    expected.Headers.Set(u"X-Name"_s, u"second"_s);
    expected.Headers.Set(u"Authorization"_s, u"Bearer t1"_s);
    expected.Body = u"{\"host\": \"dev.test\"}"_s;
    // Method and ContentType keep their references; only Url, header names and values, and Body
    // are replaced.
    expected.ContentType = u"{{ct}}"_s;

    EXPECT_EQ(_manager.ApplyVariables(request, u"dev"_s), expected);
    // The request is taken by value and left unchanged. A null, empty or differently cased
    // environment name returns it untouched.
    EXPECT_EQ(request, original);
    EXPECT_EQ(_manager.ApplyVariables(request, QString()), original);
    EXPECT_EQ(_manager.ApplyVariables(request, u""_s), original);
    EXPECT_EQ(_manager.ApplyVariables(request, u"Dev"_s), original);

    // An absent body stays absent and an empty body stays empty; the two are not merged.
    request.Body.reset();
    EXPECT_EQ(_manager.ApplyVariables(request, u"prod"_s).Body, std::nullopt);
    request.Body = u""_s;
    EXPECT_EQ(_manager.ApplyVariables(request, u"prod"_s).Body, u""_s);
}

} // namespace
