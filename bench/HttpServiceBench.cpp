// The sender against raw libcurl doing the same work, side by side, on the
// loopback nginx that bench/server.sh starts (its base URL in BENCH_URL):
//   small GETs   SendRequestAsync awaited on an event loop vs a reused easy handle
//   big bodies   100 MB and 500 MB to a complete record vs raw libcurl decoding
//                into the same UTF-16 text with the same memory strategy
//                (Utf8StreamDecoder sized by the declared length); neither side
//                times freeing it. Counters: the peak memory per body byte and
//                the longest stall of this thread's event loop
//   cancel       from Cancel() to the completed record while a silent server holds the send
// Run by bench/run.sh (warm: repetitions in one process) and bench/cold.sh (a
// fresh process per repetition: --benchmark_filter=NAME with BENCH_ITERATIONS=1).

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

#include <chrono>
#include <cstdio>
#include <string>

using namespace Quorvel::Core;
using namespace Qt::StringLiterals;

namespace {

QString BaseUrl;
QString SilentUrl;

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

void ServiceBigBody(benchmark::State& state, std::int64_t megabytes)
{
    const std::int64_t bytes = megabytes * 1000 * 1000;
    HttpService service;
    const HttpRequestModel request = Get(BigUrl(megabytes));
    qint64 peakKb = 0;
    qint64 longestStallUs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ProcessMemory::ResetPeak();
        const qint64 before = ProcessMemory::StatusKb("VmRSS:");
        // A timer that asks to run every millisecond shows how long the
        // event loop was kept from running it.
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
            longestStallUs = std::max(longestStallUs, sinceTick.nsecsElapsed() / 1000);
            sinceTick.restart();
        });
        {
            state.ResumeTiming();
            sinceTick.start();
            ticker.start();
            const HttpResponseModel response = Await(service.SendRequestAsync(request, {}));
            state.PauseTiming();
            ticker.stop();
            longestStallUs = std::max(longestStallUs, sinceTick.nsecsElapsed() / 1000);
            if (response.SizeBytes != bytes || response.Body.size() != bytes)
                state.SkipWithError("download failed");
            peakKb = std::max(peakKb, ProcessMemory::StatusKb("VmHWM:") - before);
        }
        state.ResumeTiming();
    }
    ReportBigBody(state, bytes, peakKb);
    state.counters["longest_loop_stall_ms"] = longestStallUs / 1000.0;
}

void CancelLatency(benchmark::State& state)
{
    HttpService service;
    const HttpRequestModel request = Get(SilentUrl);
    for (auto _ : state) {
        CancellationTokenSource source;
        QFuture<HttpResponseModel> future = service.SendRequestAsync(request, source.Token());
        QEventLoop wait;
        QTimer::singleShot(20, &wait, &QEventLoop::quit);
        wait.exec();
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
    if (BaseUrl.isEmpty()) {
        std::fprintf(stderr, "BENCH_URL is not set: run bench/run.sh or bench/cold.sh\n");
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
        benchmark::RegisterBenchmark(("ServiceBigBody/" + std::to_string(megabytes)).c_str(), ServiceBigBody, megabytes)
            ->Iterations(times(3))
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("CancelLatency", CancelLatency)->Iterations(times(20))->UseManualTime()->Unit(benchmark::kMicrosecond);

    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
