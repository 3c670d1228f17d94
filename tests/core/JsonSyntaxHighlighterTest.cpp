/*
 * Checks that JsonSyntaxHighlighter::Parse turns text into coloured ranges, each given as a UTF-16
 * start offset and a length. The expected results come from a hand-written table and from
 * PcreJsonHighlighter, a regular-expression reference. That reference is run on the same table, on
 * thousands of random texts and on one large indented document. Expected ranges name their colour
 * by the address of one of the highlighter's four static colours. PrintTo lets gtest show a
 * mismatching range by its kind.
 */
#include "JsonSyntaxHighlighter.h"

#include "../support/PcreJsonHighlighter.h"
#include "../support/QtPrinters.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <vector>

using namespace Quorvel::Core;
using namespace Qt::StringLiterals;

namespace Quorvel::Core {

// gtest finds PrintTo by argument-dependent lookup, which is why it sits in the range's own
// namespace. It prints kind(start,length), taking the kind from which static colour the range
// points at.
void PrintTo(const SyntaxHighlightRange& range, std::ostream* os)
{
    // The colour is matched by address, not by value, so any pointer other than the four statics
    // prints as "?".
    const char* kind = range.Color == &JsonSyntaxHighlighter::KeyColor        ? "key"
                       : range.Color == &JsonSyntaxHighlighter::StringColor   ? "string"
                       : range.Color == &JsonSyntaxHighlighter::NumberColor   ? "number"
                       : range.Color == &JsonSyntaxHighlighter::KeywordColor  ? "keyword"
                                                                              : "?";
    *os << kind << '(' << range.Start << ',' << range.Length << ')';
}

} // namespace Quorvel::Core

namespace {

// Shorthands for expected ranges, measured in UTF-16 code units of the case's text. For example,
// Key(1, 3) in {"a": 1} covers the quoted a with both of its quotation marks, and Num(6, 1) covers
// the 1.
SyntaxHighlightRange Key(int start, int length) { return {&JsonSyntaxHighlighter::KeyColor, start, length}; }
SyntaxHighlightRange Str(int start, int length) { return {&JsonSyntaxHighlighter::StringColor, start, length}; }
SyntaxHighlightRange Num(int start, int length) { return {&JsonSyntaxHighlighter::NumberColor, start, length}; }
SyntaxHighlightRange Word(int start, int length) { return {&JsonSyntaxHighlighter::KeywordColor, start, length}; }

// One table row: the name that SCOPED_TRACE shows on failure, the input, and the ranges Parse must
// return, in that order.
struct Case {
    const char* name;
    QString text;
    QList<SyntaxHighlightRange> ranges;
};

// The table is built on first use and shared by the two tests that walk it.
const std::vector<Case>& Cases()
{
    // Worked rows. In "keywords", offsets 0, 5 and 11 are true, false and null. Keywords also
    // match inside longer words: null at 16 inside nullable and true at 31 inside xtrue. They
    // match by case, so True is skipped. In "fractions", .5 yields only the 5 at 1, 1.2.3 splits
    // into 1.2 at 12 and 3 at 16, and --4 yields -4 at 19. In "quotation mark alone on its line",
    // a line feed ends the unpaired quotation mark, so 7 at 4 is a number. A lone carriage return
    // stays inside the string at 10.
    static const std::vector<Case> cases = {
        {"empty", QString(), {}},
        {"only punctuation and space", u"{ }\n[ , ]\r\n:"_s, {}},
        {"one member", u"{\"a\": 1}"_s, {Key(1, 3), Num(6, 1)}},
        {"space and line ends before the colon", u"{\"a\" \r\n\t\u00A0\u2028\u3000: true}"_s, {Key(1, 3), Word(13, 4)}},
        {"not white space before the colon", u"\"a\"\u200B: \"b\"\u180E:"_s, {Str(0, 3), Str(6, 3)}},
        {"array strings and a string at the end", u"[\"x\",\"y\"] \"z\"  "_s, {Str(1, 3), Str(5, 3), Str(10, 3)}},
        {"escaped quotation mark", u"[\"a\\\"1\", \"b\"]"_s, {Str(1, 4), Num(5, 1), Str(6, 4)}},
        {"quotation mark alone on its line", u"\"ab 7\n\"x\" \"\r\"y"_s, {Num(4, 1), Str(6, 3), Str(10, 3)}},
        {"exponents", u"1e-5 2E+10"_s, {Num(0, 1), Num(2, 2), Num(5, 1), Num(8, 2)}},
        {"fractions", u".5 5. -1.25 1.2.3 --4"_s, {Num(1, 1), Num(3, 1), Num(6, 5), Num(12, 3), Num(16, 1), Num(19, 2)}},
        {"digits beyond ASCII", u"\u0663\u0664 -\u0663.\u0664 \uFF11 \u00B2 \u00BD"_s, {Num(0, 2), Num(3, 4), Num(8, 1)}},
        {"keywords", u"true false null nullable True xtrue fals"_s,
         {Word(0, 4), Word(5, 5), Word(11, 4), Word(16, 4), Word(31, 4)}},
        {"tokens inside a string", u"\"12 true -3\" : null"_s, {Key(0, 12), Word(15, 4)}},
        {"surrogate pairs count as two", u"{\"\U0001F600\":\"\U0001F600\"}"_s, {Key(1, 4), Str(6, 4)}},
        {"empty strings", u"\"\":\"\"\"\""_s, {Key(0, 2), Str(3, 2), Str(5, 2)}},
        {"carriage return inside a string", u"\"a\rb\" 5"_s, {Str(0, 5), Num(6, 1)}},
    };
    return cases;
}

// SCOPED_TRACE adds the case name to any failure, so an EXPECT inside the loop still points at its
// row.
TEST(JsonSyntaxHighlighter, ColoursTokens)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonSyntaxHighlighter::Parse(c.text), c.ranges);
    }
}

// Here the colours are compared by value, while the table rows refer to them only by address.
TEST(JsonSyntaxHighlighter, ColoursAreTheFixedValues)
{
    EXPECT_EQ(JsonSyntaxHighlighter::KeyColor, QColor(u"#569CD6"_s));
    EXPECT_EQ(JsonSyntaxHighlighter::StringColor, QColor(u"#CE9178"_s));
    EXPECT_EQ(JsonSyntaxHighlighter::NumberColor, QColor(u"#B5CEA8"_s));
    EXPECT_EQ(JsonSyntaxHighlighter::KeywordColor, QColor(u"#C586C0"_s));
}

// The scanner must find exactly the matches of the token pattern on a
// regular-expression engine, wherever a token starts or ends.
TEST(JsonSyntaxHighlighter, MatchesThePatternOnPcre)
{
    // One reference object serves every text below.
    const PcreJsonHighlighter reference;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonSyntaxHighlighter::Parse(c.text), reference.Parse(c.text));
    }

    // Pieces of JSON-like text, some whole words so that keywords turn up.
    const QStringList alphabet = {
        u"\""_s, u"\""_s, u"\\"_s, u"0"_s, u"7"_s, u"\u0660"_s, u"\u0669"_s, u"\uFF15"_s, u"\u00B2"_s, u"-"_s,
        u"."_s, u"t"_s, u"r"_s, u"u"_s, u"e"_s, u"f"_s, u"a"_s, u"l"_s, u"s"_s, u"n"_s, u"true"_s, u"false"_s,
        u"null"_s, u":"_s, u":"_s, u" "_s, u"\t"_s, u"\u00A0"_s, u"\u0085"_s, u"\u2028"_s, u"\u3000"_s,
        u"\u180E"_s, u"\u200B"_s, u"\r"_s, u"\n"_s, u"\r\n"_s, u"{"_s, u"}"_s, u"["_s, u"]"_s, u","_s,
        u"\U0001F600"_s, QString(QChar(0xD800)), QString(QChar(0xDC00)), u"\U0001D7CE"_s, u"x"_s, u"\u00E9"_s,
    };
    // A fixed seed makes each run draw the same 4000 texts with a given standard library, so a
    // reported round number can be replayed.
    std::mt19937 random(20261217);
    // The bounds are inclusive, so every piece can be drawn. The quotation mark and the colon are
    // listed twice, so they turn up twice as often as the other pieces.
    std::uniform_int_distribution<qsizetype> piece(0, alphabet.size() - 1);
    // This counts pieces, not characters: 0 gives an empty text, and pieces such as "false" or an
    // astral character add several code units.
    std::uniform_int_distribution<int> length(0, 300);
    for (int round = 0; round < 4000; ++round) {
        // Every other text has no line end, so that its quotation marks pair up
        // across whole blocks of text rather than line by line.
        const bool lineEnds = round % 2 == 0;
        QString text;
        for (int i = length(random); i > 0; --i) {
            const QString& next = alphabet[piece(random)];
            // On odd rounds the pieces that hold a line feed ("\n" and "\r\n") are dropped rather
            // than replaced, so the text may be shorter than drawn. A lone "\r", U+0085 and U+2028
            // are kept.
            if (lineEnds || !next.contains(u'\n'))
                text += next;
        }
        // ASSERT ends the test at the first differing round instead of reporting thousands of
        // failures.
        ASSERT_EQ(JsonSyntaxHighlighter::Parse(text), reference.Parse(text)) << "round " << round;
    }
}

// Builds one document of 300 records and compares both scanners over all of it at once. Record 0
// gets every optional line, since 0 is a multiple of 7, 11 and 13.
TEST(JsonSyntaxHighlighter, MatchesThePatternOnPcreInIndentedJson)
{
    // Records with every kind of token, and now and then a flaw: an escaped or
    // a lone quotation mark, or a string running over many lines' worth of text.
    QString text = u"[\n"_s;
    for (int record = 0; record < 300; ++record) {
        const QString n = QString::number(record);
        text += u"  {\n    \"id\": "_s + n + u",\n    \"name\": \"Item " + n + u"\",\n    \"price\": -" + n
                + u".25,\n    \"tags\": [\"a\", \"\u0663\", null, true, false],\n    \"nested\": {\"k\" :\t{}},\n";
        if (record % 7 == 0)
            text += u"    \"quote\": \"say \\\"hi\\\"\",\n"_s;
        // A lone quotation mark: "broken opens a string that has no closing mark before the line
        // end.
        if (record % 11 == 0)
            text += u"    \"broken: 1,\n"_s;
        // The string grows with the record, so record 13 holds 163 x's and record 286 holds 436.
        if (record % 13 == 0)
            text += u"    \"long\": \""_s + QString(150 + record, u'x') + u"\",\n";
        text += u"    \"last\": \"\"\n  },\n"_s;
    }
    text += u"  {}\n]"_s;
    EXPECT_EQ(JsonSyntaxHighlighter::Parse(text), PcreJsonHighlighter().Parse(text));
}

} // namespace
