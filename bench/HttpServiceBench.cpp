// The sender against raw libcurl doing the same work, side by side, on the
// loopback nginx that bench/server.sh starts (its base URL in BENCH_URL):
//   small GETs   SendRequestAsync awaited on an event loop vs a reused easy handle
//   big bodies   100 MB and 500 MB to a complete record vs raw libcurl decoding
//                into the same UTF-16 text with the same memory strategy
//                (Utf8StreamDecoder sized by the declared length); neither side
//                times freeing it. Counters: the peak memory per body byte and
//                the longest stall of this thread's event loop
//   cancel       from Cancel() to the completed record while a silent server holds the send
// and on bench/BodyServer (BODY_URL), bodies with and without a declared length:
//   ServiceBody/KIND/MB       MB megabytes with a Content-Length, chunked or
//                             ended by the close; counter: peak per byte of text
//   EndlessToLimit            an endless chunked body until the 2 GiB limit ends it
//   SmallSends{Idle,DuringStream}  20 small GETs 50 ms apart, on an idle client
//                             or while an endless body arrives on it; timed by
//                             the slowest, counter: the median
//   CancelStream/MS           Cancel() to the record of a stream of 150 MB/s,
//                             MS milliseconds after it began
// and without a server:
//   DecodeUnknownLength/MIB   MIB mebibytes through Utf8StreamDecoder alone, in
//                             pieces of 16 KiB with no length declared
// Run by bench/run.sh (warm: repetitions in one process), bench/cold.sh and
// bench/bodies.sh (a fresh process per repetition: --benchmark_filter=NAME
// with BENCH_ITERATIONS=1).

#include "CancellationTokenSource.h"
#include "HttpService.h"
#include "ProcessMemory.h"
#include "Utf8StreamDecoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

using namespace Quorvel::Core;
using namespace Qt::StringLiterals;

namespace {

QString BaseUrl;
QString BodyUrl;
QString SilentUrl;
const QString TooLarge = u"Network Error: The response body is larger than 2147483647 bytes."_s;

QString BigUrl(std::int64_t megabytes)
{
    return BaseUrl + u"big%1.txt"_s.arg(megabytes);
}

// Waits on an event loop that ends as the result comes in, not one turn of
// the loop later, so that the wait adds nothing the raw side does not have.
HttpResponseModel Await(QFuture<HttpResponseModel> future)
{
    if (!future.isFinished()) {
        QEventLoop loop;
        future.then(QtFuture::Launch::Sync, [&loop](const HttpResponseModel&) { loop.quit(); });
        loop.exec();
    }
    return future.result();
}

HttpRequestModel Get(const QString& url)
{
    HttpRequestModel request;
    request.Url = url;
    return request;
}

size_t AppendTo(char* data, size_t size, size_t count, void* userData)
{
    static_cast<std::string*>(userData)->append(data, size * count);
    return size * count;
}

void RawSmallGets(benchmark::State& state)
{
    CURL* easy = curl_easy_init();
    const QByteArray url = (BaseUrl + u"small.txt"_s).toUtf8();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendTo);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    // Both sides start timing with the library loaded and a connection open.
    curl_easy_perform(easy);
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(easy) != CURLE_OK || body.size() != 100)
            state.SkipWithError("raw GET failed");
    }
    curl_easy_cleanup(easy);
}

void ServiceSmallGets(benchmark::State& state)
{
    HttpService service;
    const HttpRequestModel request = Get(BaseUrl + u"small.txt"_s);
    Await(service.SendRequestAsync(request, {}));
    for (auto _ : state) {
        const HttpResponseModel response = Await(service.SendRequestAsync(request, {}));
        if (response.SizeBytes != 100)
            state.SkipWithError("GET failed");
    }
}

// What the client does with each body: reserve by the declared length, then
// decode every piece as it arrives.
struct RawDecode {
    CURL* Easy = nullptr;
    Utf8StreamDecoder Decoder;
    bool Sized = false;

    static size_t OnBody(char* data, size_t size, size_t count, void* userData)
    {
        auto& self = *static_cast<RawDecode*>(userData);
        if (!self.Sized) {
            curl_off_t length = -1;
            curl_easy_getinfo(self.Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (length > 0)
                self.Decoder.Reserve(length);
            self.Sized = true;
        }
        self.Decoder.Append(QByteArrayView(data, qsizetype(size * count)));
        return size * count;
    }
};

void ReportBigBody(benchmark::State& state, std::int64_t bytes, qint64 peakKb)
{
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["peak_per_body_byte"] = peakKb * 1024.0 / double(bytes);
}

void RawBigBody(benchmark::State& state, std::int64_t megabytes)
{
    const std::int64_t bytes = megabytes * 1000 * 1000;
    CURL* easy = curl_easy_init();
    const QByteArray url = BigUrl(megabytes).toUtf8();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &RawDecode::OnBody);
    qint64 peakKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ProcessMemory::ResetPeak();
        const qint64 before = ProcessMemory::StatusKb("VmRSS:");
        {
            RawDecode raw;
            raw.Easy = easy;
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &raw);
            state.ResumeTiming();
            const CURLcode result = curl_easy_perform(easy);
            const QString text = raw.Decoder.Finish();
            state.PauseTiming();
            if (result != CURLE_OK || text.size() != bytes)
                state.SkipWithError("raw download failed");
            peakKb = std::max(peakKb, ProcessMemory::StatusKb("VmHWM:") - before);
        }
        state.ResumeTiming();
    }
    curl_easy_cleanup(easy);
    ReportBigBody(state, bytes, peakKb);
}

// The longest time this thread's event loop was kept from running a timer
// that asks to run every millisecond.
class LoopStallProbe {
public:
    LoopStallProbe()
    {
        _ticker.setTimerType(Qt::PreciseTimer);
        _ticker.setInterval(1);
        QObject::connect(&_ticker, &QTimer::timeout, &_ticker, [this] { Tick(); });
    }

    void Start()
    {
        _sinceTick.start();
        _ticker.start();
    }

    void Stop()
    {
        _ticker.stop();
        Tick();
    }

    qint64 LongestUs() const { return _longestUs; }

private:
    void Tick()
    {
        _longestUs = std::max(_longestUs, _sinceTick.nsecsElapsed() / 1000);
        _sinceTick.restart();
    }

    QTimer _ticker;
    QElapsedTimer _sinceTick;
    qint64 _longestUs = 0;
};

void ServiceBody(benchmark::State& state, const QString& url, std::int64_t bytes)
{
    HttpService service;
    const HttpRequestModel request = Get(url);
    qint64 peakKb = 0;
    LoopStallProbe stalls;
    for (auto _ : state) {
        state.PauseTiming();
        ProcessMemory::ResetPeak();
        const qint64 before = ProcessMemory::StatusKb("VmRSS:");
        {
            state.ResumeTiming();
            stalls.Start();
            const HttpResponseModel response = Await(service.SendRequestAsync(request, {}));
            state.PauseTiming();
            stalls.Stop();
            if (response.SizeBytes != bytes || response.Body.size() != bytes)
                state.SkipWithError("download failed");
            peakKb = std::max(peakKb, ProcessMemory::StatusKb("VmHWM:") - before);
        }
        state.ResumeTiming();
    }
    ReportBigBody(state, bytes, peakKb);
    state.counters["peak_per_text_byte"] = peakKb * 1024.0 / double(bytes * qint64(sizeof(QChar)));
    state.counters["longest_loop_stall_ms"] = stalls.LongestUs() / 1000.0;
}

void DecodeUnknownLength(benchmark::State& state)
{
    const QByteArray piece(16 * 1024, 'b');
    const std::int64_t bytes = state.range(0) * 1024 * 1024;
    qint64 peakKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ProcessMemory::ResetPeak();
        const qint64 before = ProcessMemory::StatusKb("VmRSS:");
        state.ResumeTiming();
        Utf8StreamDecoder decoder;
        for (std::int64_t at = 0; at < bytes; at += piece.size())
            decoder.Append(piece);
        QString text = decoder.Finish();
        state.PauseTiming();
        if (text.size() != bytes)
            state.SkipWithError("decoding failed");
        peakKb = std::max(peakKb, ProcessMemory::StatusKb("VmHWM:") - before);
        text = QString();
        state.ResumeTiming();
    }
    state.counters["peak_per_text_byte"] = peakKb * 1024.0 / double(bytes * qint64(sizeof(QChar)));
}

// Runs this thread's event loop for a while, so that sends go on meanwhile.
void RunFor(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

void EndlessToLimit(benchmark::State& state)
{
    HttpService service;
    const HttpRequestModel request = Get(BodyUrl + u"endless"_s);
    qint64 peakKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ProcessMemory::ResetPeak();
        const qint64 before = ProcessMemory::StatusKb("VmRSS:");
        state.ResumeTiming();
        const HttpResponseModel response = Await(service.SendRequestAsync(request, {}));
        state.PauseTiming();
        if (response.ErrorMessage != TooLarge)
            state.SkipWithError("the limit did not end the stream");
        peakKb = std::max(peakKb, ProcessMemory::StatusKb("VmHWM:") - before);
        state.ResumeTiming();
    }
    state.counters["peak_gib"] = peakKb / (1024.0 * 1024.0);
}

// 20 small GETs, 50 ms apart, each awaited; with streaming, while an endless
// body arrives on the same client. Both sides start with a connection open.
void SmallSends(benchmark::State& state, bool streaming)
{
    HttpService service;
    const HttpRequestModel small = Get(BodyUrl + u"small"_s);
    Await(service.SendRequestAsync(small, {}));
    for (auto _ : state) {
        CancellationTokenSource source;
        QFuture<HttpResponseModel> stream;
        if (streaming) {
            stream = service.SendRequestAsync(Get(BodyUrl + u"endless"_s), source.Token());
            RunFor(std::chrono::milliseconds(300));
        }
        QList<double> latencies;
        for (int i = 0; i < 20; ++i) {
            RunFor(std::chrono::milliseconds(50));
            const auto start = std::chrono::steady_clock::now();
            const HttpResponseModel response = Await(service.SendRequestAsync(small, {}));
            latencies.append(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (response.SizeBytes != 100)
                state.SkipWithError("small GET failed");
        }
        if (streaming && stream.isFinished())
            state.SkipWithError("the stream ended before the small sends did");
        source.Cancel();
        if (streaming)
            Await(stream);
        std::sort(latencies.begin(), latencies.end());
        state.SetIterationTime(latencies.back());
        state.counters["median_ms"] = (latencies[9] + latencies[10]) / 2 * 1000;
    }
}

// From Cancel() to the completed record, the given time after the send began.
void CancelAfter(benchmark::State& state, const QString& url, std::chrono::milliseconds after)
{
    HttpService service;
    const HttpRequestModel request = Get(url);
    for (auto _ : state) {
        CancellationTokenSource source;
        QFuture<HttpResponseModel> future = service.SendRequestAsync(request, source.Token());
        RunFor(after);
        if (future.isFinished())
            state.SkipWithError("the send ended before the cancel");
        const auto start = std::chrono::steady_clock::now();
        source.Cancel();
        const HttpResponseModel response = Await(future);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (response.ErrorMessage != u"Request timed out or was cancelled."_s)
            state.SkipWithError("not cancelled");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BaseUrl = qEnvironmentVariable("BENCH_URL");
    BodyUrl = qEnvironmentVariable("BODY_URL");
    if (BaseUrl.isEmpty() || BodyUrl.isEmpty()) {
        std::fprintf(stderr, "BENCH_URL or BODY_URL is not set: run bench/run.sh, bench/cold.sh or bench/bodies.sh\n");
        return 1;
    }
    // Accepts connections (the kernel does) and never answers.
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost);
    SilentUrl = u"http://127.0.0.1:%1/"_s.arg(silent.serverPort());

    // Fresh-process runs ask for one iteration each.
    const int iterations = qEnvironmentVariableIntValue("BENCH_ITERATIONS");
    const auto times = [iterations](int warm) { return iterations > 0 ? iterations : warm; };
    benchmark::RegisterBenchmark("RawSmallGets", RawSmallGets)->Iterations(times(2000))->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ServiceSmallGets", ServiceSmallGets)->Iterations(times(2000))->Unit(benchmark::kMicrosecond);
    for (const std::int64_t megabytes : {100, 500}) {
        benchmark::RegisterBenchmark(("RawBigBody/" + std::to_string(megabytes)).c_str(), RawBigBody, megabytes)
            ->Iterations(times(3))
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ServiceBigBody/" + std::to_string(megabytes)).c_str(), ServiceBody, BigUrl(megabytes),
                                     megabytes * 1000 * 1000)
            ->Iterations(times(3))
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("CancelLatency", CancelAfter, SilentUrl, std::chrono::milliseconds(20))
        ->Iterations(times(20))
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    for (const auto& [kind, megabytes] : {std::pair("length", 100), {"chunked", 100}, {"close", 100}, {"chunked", 500}}) {
        const std::int64_t bytes = megabytes * std::int64_t(1000 * 1000);
        const std::string name = "ServiceBody/" + std::string(kind) + "/" + std::to_string(megabytes);
        const QString url = BodyUrl + u"%1/%2"_s.arg(QLatin1StringView(kind)).arg(bytes);
        benchmark::RegisterBenchmark(name.c_str(), ServiceBody, url, bytes)
            ->Iterations(times(3))
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("DecodeUnknownLength", DecodeUnknownLength)->Arg(1024)->Iterations(times(1))->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("EndlessToLimit", EndlessToLimit)->Iterations(times(1))->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SmallSendsIdle", SmallSends, false)->Iterations(times(3))->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SmallSendsDuringStream", SmallSends, true)->Iterations(times(3))->UseManualTime()->Unit(benchmark::kMillisecond);
    for (const int ms : {3000, 10000})
        benchmark::RegisterBenchmark(("CancelStream/" + std::to_string(ms)).c_str(), CancelAfter, QString(BodyUrl + u"endless/150"_s),
                                     std::chrono::milliseconds(ms))
            ->Iterations(times(1))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);

    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
