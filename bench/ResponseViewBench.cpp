// Response view timings, from SetResponse to the end of the first paint, in
// a 1000x700 window on the offscreen platform, side by side with a
// QPlainTextEdit coloured through QTextCursor. Run by hand:
//   build/release/bench/quorvel_response_view_bench --benchmark_counters_tabular=true
#include "JsonSyntaxHighlighter.h"
#include "ProcessMemory.h"
#include "ResponseView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace Quorvel::Core;
using namespace Quorvel::UI;
using namespace Qt::StringLiterals;

namespace {

// This is the repetition count for the four fill benchmarks, each repetition being a single
// iteration. The larger cases below use fewer.
constexpr int Repetitions = 15;

// Pretty-printed JSON objects, one member per line, until the text has at
// least the given number of code units.
QString PrettyJson(qsizetype atLeast)
{
    QString text = u"[\n"_s;
    // The loop stops after the record that reaches atLeast, so the reserve leaves room for that
    // record and the closing {}.
    text.reserve(atLeast + 256);
    for (int i = 0; text.size() < atLeast; ++i) {
        text += u"  {\n    \"id\": "_s % QString::number(i) % u",\n    \"name\": \"item number "_s % QString::number(i)
            % u"\",\n    \"active\": true,\n    \"score\": -12.5,\n    \"parent\": null\n  },\n"_s;
    }
    text += u"  {}\n]"_s;
    return text;
}

// Exactly the given number of code units, still JSON, padded with spaces.
QString PrettyJsonOfLength(qsizetype length)
{
    // PrettyJson stops once it reaches length − 64, and the cut drops its last record and closing
    // bracket. What is kept is therefore shorter than length − 64, which keeps the padding count
    // below positive. kept + 4 + padding + 2 then equals length exactly.
    QString text = PrettyJson(length - 64);
    text.truncate(text.lastIndexOf(u"  {\n"_s));
    text += u"  {}"_s;
    // Trailing spaces are JSON whitespace, so the padded text still parses.
    text += QString(length - text.size() - 2, u' ');
    text += u"\n]"_s;
    return text;
}

QString SingleLineJson(qsizetype atLeast)
{
    QString text = u"["_s;
    text.reserve(atLeast + 64);
    for (int i = 0; text.size() < atLeast; ++i)
        text += u"{\"id\":"_s % QString::number(i) % u",\"name\":\"item "_s % QString::number(i) % u"\",\"ok\":true},"_s;
    // Each record ends in a comma, and the empty object closes the array validly, with no newline
    // anywhere.
    text += u"{}]"_s;
    return text;
}

HttpResponseModel Response(const QString& body)
{
    HttpResponseModel response;
    response.StatusCode = 200;
    response.StatusText = u"OK"_s;
    response.Body = body;
    // All generated bodies are ASCII, so this byte count equals the code unit count.
    response.SizeBytes = body.toUtf8().size();
    response.Headers.Set(u"Content-Type"_s, {u"application/json"_s});
    return response;
}

template <typename Widget>
void ShowAt1000x700(Widget& widget)
{
    widget.resize(1000, 700);
    widget.show();
    // qFatal ends the process, so no benchmark goes on to time a window that was never exposed.
    if (!QTest::qWaitForWindowExposed(&widget))
        qFatal("window not exposed");
}

// The first paint after a fill: pending layout first, then the paint itself.
void PaintNow(QWidget& widget)
{
    // Posted events, such as deferred layout requests, run first. Then repaint() paints
    // synchronously instead of scheduling an update.
    QCoreApplication::sendPostedEvents();
    widget.repaint();
}

// Each iteration times one fill of an idle view up to the end of its paint.
void TimeFills(benchmark::State& state, ResponseView& view, const HttpResponseModel& response)
{
    for (auto _ : state) {
        // The view is emptied and painted before the timer starts. Each timed fill then begins
        // from the same idle state and is not charged for tearing down the previous body.
        view.Reset();
        PaintNow(view);
        QElapsedTimer timer;
        timer.start();
        view.SetResponse(response);
        PaintNow(view);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}

void FillAndPaint(benchmark::State& state, const HttpResponseModel& response)
{
    ResponseView view;
    ShowAt1000x700(view);
    TimeFills(state, view, response);
    // Body length in UTF-16 code units, for comparing the cases.
    state.counters["units"] = double(response.Body.size());
}

void BM_Baseline_PlainTextEdit_Json499999(benchmark::State& state)
{
    const QString body = PrettyJsonOfLength(499999);
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    ShowAt1000x700(edit);
    for (auto _ : state) {
        edit.clear();
        PaintNow(edit);
        QElapsedTimer timer;
        timer.start();
        edit.setPlainText(body);
        QTextCursor cursor(edit.document());
        // One edit block wraps every format change, so the document handles the changes together
        // at endEditBlock. The parse is inside the timer as well.
        cursor.beginEditBlock();
        for (const SyntaxHighlightRange& range : JsonSyntaxHighlighter::Parse(body)) {
            QTextCharFormat format;
            format.setForeground(*range.Color);
            // Anchor at the range start, then move with KeepAnchor to select exactly Length code
            // units.
            cursor.setPosition(range.Start);
            cursor.setPosition(range.Start + range.Length, QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
        cursor.endEditBlock();
        PaintNow(edit);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}

void BM_ResponseView_Json499999(benchmark::State& state)
{
    FillAndPaint(state, Response(PrettyJsonOfLength(499999)));
}

void BM_Highlighter_Json499999(benchmark::State& state)
{
    const QString body = PrettyJsonOfLength(499999);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(JsonSyntaxHighlighter::Parse(body));
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}

void BM_ResponseView_SingleLineJson5MB(benchmark::State& state)
{
    FillAndPaint(state, Response(SingleLineJson(5'000'000)));
}

// Peak memory counts everything from before the body string is built,
// the body itself included, relative to the body's UTF-8 size.
void BM_ResponseView_MultiLine50MB(benchmark::State& state)
{
    ResponseView view;
    ShowAt1000x700(view);
    // The peak is reset after the window is shown. The window itself is outside the measure, while
    // building the 50 MB body is inside it.
    ProcessMemory::ResetPeak();
    const qint64 before = ProcessMemory::StatusKb("VmRSS:");
    HttpResponseModel response;
    response.StatusCode = 200;
    response.Body = PrettyJson(50'000'000);
    response.SizeBytes = response.Body.size();
    TimeFills(state, view, response);
    const double peak = double(ProcessMemory::StatusKb("VmHWM:") - before) * 1024;
    state.counters["peak_x_utf8"] = peak / double(response.SizeBytes);
    // Subtracts the body QString, at two bytes per code unit, leaving what the view adds. For
    // example, a 50 MB body with a 300 MB peak gives peak_x_utf8 = 6 and view_x_utf8 = (300 − 100)
    // / 50 = 4.
    state.counters["view_x_utf8"] = (peak - 2.0 * double(response.Body.size())) / double(response.SizeBytes);
}

// One repetition: twenty jumps to random places in a 50 MB body, each
// followed by a paint; counters give the median and the slowest paint.
void BM_ResponseView_ScrollPaint50MB(benchmark::State& state)
{
    ResponseView view;
    ShowAt1000x700(view);
    HttpResponseModel response;
    response.StatusCode = 200;
    response.Body = PrettyJson(50'000'000);
    // The fill and first paint happen once, outside the timed iterations, so only the scroll and
    // repaint are timed.
    view.SetResponse(response);
    PaintNow(view);
    auto* body = view.findChild<BodyTextView*>(u"bodyText"_s);
    QScrollBar* bar = body->verticalScrollBar();
    std::vector<double> paints;
    for (auto _ : state) {
        // bounded excludes its upper limit, so + 1 lets a jump land on the last scroll position
        // too.
        const int target = QRandomGenerator::global()->bounded(bar->maximum() + 1);
        QElapsedTimer timer;
        timer.start();
        bar->setValue(target);
        body->viewport()->repaint();
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        paints.push_back(seconds * 1e3);
    }
    std::sort(paints.begin(), paints.end());
    // With 40 iterations per repetition, index 20 is the upper of the two middle values.
    state.counters["paint_median_ms"] = paints[paints.size() / 2];
    state.counters["paint_max_ms"] = paints.back();
}

HttpResponseModel ManyHeaders(int count)
{
    // Starts from the Content-Type response, so the result holds count + 1 headers, each added one
    // with two values.
    HttpResponseModel response = Response(u"{}"_s);
    for (int i = 0; i < count; ++i)
        response.Headers.Set(u"X-Header-"_s % QString::number(i), {u"value "_s % QString::number(i), u"more"_s});
    return response;
}

// A response with 10,000 headers replacing another: rebuild the rows, paint;
// then show the Headers tab and paint it.
void BM_ResponseView_10000Headers(benchmark::State& state)
{
    const HttpResponseModel first = ManyHeaders(10000);
    // Two separate responses with the same content, so the timed SetResponse replaces one object
    // with another rather than setting the same one again.
    const HttpResponseModel second = ManyHeaders(10000);
    ResponseView view;
    ShowAt1000x700(view);
    auto* headersButton = view.findChild<QPushButton*>(u"btnShowHeaders"_s);
    std::vector<double> tabs;
    for (auto _ : state) {
        // Untimed: this puts the view into a filled state, so the timed part measures replacing
        // 10,000 rows.
        view.SetResponse(first);
        PaintNow(view);
        QElapsedTimer timer;
        timer.start();
        view.SetResponse(second);
        PaintNow(view);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        // The tab switch is timed separately and reported as the median in the headers_tab_ms
        // counter, not as iteration time.
        timer.restart();
        headersButton->click();
        PaintNow(view);
        tabs.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(tabs.begin(), tabs.end());
    state.counters["headers_tab_ms"] = tabs[tabs.size() / 2];
}

} // namespace

// Iterations(1) with repetitions makes each repetition a single fill, so the report shows the
// spread of single fills across repetitions.
BENCHMARK(BM_Baseline_PlainTextEdit_Json499999)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(Repetitions);
BENCHMARK(BM_ResponseView_Json499999)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(Repetitions);
BENCHMARK(BM_Highlighter_Json499999)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(Repetitions);
BENCHMARK(BM_ResponseView_SingleLineJson5MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(Repetitions);
BENCHMARK(BM_ResponseView_MultiLine50MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(BM_ResponseView_ScrollPaint50MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(3);
BENCHMARK(BM_ResponseView_10000Headers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

int main(int argc, char** argv)
{
    // Defaults to the offscreen platform, so the benchmarks run without a display, unless the
    // environment already picks one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication takes its own arguments out of argv before benchmark::Initialize reads the
    // rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
