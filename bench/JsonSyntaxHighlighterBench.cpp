/*
 * Times four ways of going over the same JSON text: JsonSyntaxHighlighter::Parse,
 * PcreJsonHighlighter::Parse, a QRegularExpression loop that builds the same SyntaxHighlightRange
 * list with the same colour choice, and a bare memcpy of the text as the floor. Every benchmark
 * runs with argument 0, about 1 MiB of indented records, and with argument 1, about 5 MiB on one
 * line. Input builds both texts once and hands the same objects to every run. Finish turns the
 * iterations into throughput over the UTF-16 bytes.
 */
#include "JsonSyntaxHighlighter.h"

#include "PcreJsonHighlighter.h"

#include <QRegularExpression>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

using namespace Quorvel::Core;
using namespace Qt::StringLiterals;

namespace {

// About 1 MiB of pretty-printed records, two spaces per level.
QString PrettyJson()
{
    // A fixed seed makes the text the same in every run. The loop stops once a whole record has
    // taken the text to 1 MiB of code units. Each record ends in a comma, which the closing {}
    // keeps valid.
    std::mt19937 random(7);
    QString text = u"[\n"_s;
    for (int id = 1; text.size() < 1024 * 1024; ++id) {
        const QString n = QString::number(id);
        text += u"  {\n"
                "    \"id\": "_s + n + u",\n"
                "    \"guid\": \"" + QString::number(random(), 16) + u"-" + QString::number(random(), 16) + u"\",\n"
                "    \"active\": " + (id % 3 ? u"true" : u"false") + u",\n"
                "    \"balance\": " + QString::number(random() % 100000) + u"." + QString::number(random() % 100) + u",\n"
                "    \"name\": \"Person " + n + u"\",\n"
                "    \"email\": \"person" + n + u"@example.test\",\n"
                "    \"tags\": [\n"
                "      \"alpha\",\n"
                "      \"beta\"\n"
                "    ],\n"
                "    \"address\": {\n"
                "      \"street\": \"" + n + u" Main Street\",\n"
                "      \"geo\": [\n"
                "        -12.5,\n"
                "        44.25\n"
                "      ]\n"
                "    },\n"
                "    \"manager\": null,\n"
                "    \"score\": -" + QString::number(random() % 1000) + u"\n"
                "  },\n";
    }
    return text + u"  {}\n]\n"_s;
}

// About 5 MiB on one line, nearly all of it one base64 string.
QString Base64Json()
{
    std::mt19937 random(11);
    // 5 MiB × 3/4 = 3,932,160 random bytes. Since that count divides by 3, base64 turns them into
    // exactly 5,242,880 characters.
    QByteArray bytes(5 * 1024 * 1024 * 3 / 4, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random());
    return u"{\"name\": \"upload.bin\", \"size\": "_s + QString::number(bytes.size()) + u", \"content\": \""
           + QString::fromLatin1(bytes.toBase64()) + u"\", \"ok\": true}";
}

const QString& Input(int which)
{
    // These are function-local statics, so the first call builds both texts and later calls reuse
    // them. That first call is made before any timed loop.
    static const QString pretty = PrettyJson();
    static const QString base64 = Base64Json();
    return which == 0 ? pretty : base64;
}

void Finish(benchmark::State& state, const QString& text)
{
    // Each code unit is two bytes, so the pretty text reports about 2 MiB per iteration.
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(char16_t)));
    state.SetLabel(state.range(0) == 0 ? "pretty 1 MiB" : "base64 5 MiB");
}

void Scanner(benchmark::State& state)
{
    const QString& text = Input(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(JsonSyntaxHighlighter::Parse(text));
    Finish(state, text);
}

void Pcre2Jit(benchmark::State& state)
{
    const QString& text = Input(int(state.range(0)));
    const PcreJsonHighlighter pcre;
    for (auto _ : state)
        benchmark::DoNotOptimize(pcre.Parse(text));
    Finish(state, text);
}

void QtRegularExpression(benchmark::State& state)
{
    const QString& text = Input(int(state.range(0)));
    const QRegularExpression pattern(u"(\".*?\")|(-?\\d+(\\.\\d+)?)|(true|false|null)"_s,
                                     QRegularExpression::UseUnicodePropertiesOption);
    for (auto _ : state) {
        QList<SyntaxHighlightRange> ranges;
        auto matches = pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            // Neither a string nor a number matched, so group 4 did: true, false or null.
            const QColor* color = &JsonSyntaxHighlighter::KeywordColor;
            if (match.capturedLength(1) > 0) {
                // A string is a key when the first non-space character after its closing quote is
                // a colon, as in "id": 1.
                qsizetype next = match.capturedEnd(0);
                while (next < text.size() && text[next].isSpace())
                    ++next;
                const bool isKey = next < text.size() && text[next] == u':';
                color = isKey ? &JsonSyntaxHighlighter::KeyColor : &JsonSyntaxHighlighter::StringColor;
            } else if (match.capturedLength(2) > 0) {
                color = &JsonSyntaxHighlighter::NumberColor;
            }
            ranges.append({color, std::int32_t(match.capturedStart(0)), std::int32_t(match.capturedLength(0))});
        }
        benchmark::DoNotOptimize(ranges);
    }
    Finish(state, text);
}

void PlainCopy(benchmark::State& state)
{
    const QString& text = Input(int(state.range(0)));
    // The buffer is allocated once, outside the loop, so only the copy is timed. DoNotOptimize and
    // ClobberMemory keep the compiler from dropping the copy.
    std::vector<char16_t> copy(text.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), text.constData(), copy.size() * sizeof(char16_t));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    Finish(state, text);
}

} // namespace

BENCHMARK(Scanner)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pcre2Jit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(QtRegularExpression)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
