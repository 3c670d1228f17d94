// The sender against raw libcurl, side by side on one loopback nginx started
// here with its own configuration in a temporary folder:
//   small GETs     SendRequestAsync awaited on an event loop vs a reused easy handle
//   100 MB body    to a complete record (UTF-8 decode included) vs raw libcurl into memory,
//                  with the longest stall of the event loop and the peak memory per body byte
//   cancel         from Cancel() to the completed record while a silent server holds the send
// Run: quorvel_http_bench [--benchmark_repetitions=N]; the reports' medians are the figures.

#include "CancellationTokenSource.h"
#include "HttpService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace Quorvel::Core;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 BigBytes = 100 * 1000 * 1000;

QString SmallUrl;
QString BigUrl;
QString SilentUrl;

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// nginx from the system, serving a temporary folder on a free loopback port.
class Nginx {
public:
    bool Start()
    {
        const QString root = _folder.path();
        QFile small(root + u"/small.txt"_s);
        if (!small.open(QIODevice::WriteOnly))
            return false;
        small.write(QByteArray(100, 's'));
        small.close();
        QFile big(root + u"/big.txt"_s);
        if (!big.open(QIODevice::WriteOnly))
            return false;
        const QByteArray line = QByteArray(99, 'b') + '\n';
        for (qint64 written = 0; written < BigBytes; written += line.size())
            big.write(line);
        big.close();

        _port = FreePort();
        QFile config(root + u"/nginx.conf"_s);
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QStringLiteral(
                         "daemon off; master_process off; worker_processes 1;\n"
                         "pid %1/nginx.pid; error_log %1/error.log;\n"
                         "events { worker_connections 64; }\n"
                         "http {\n"
                         "  access_log off; sendfile on; keepalive_requests 1000000; keepalive_timeout 300s;\n"
                         "  client_body_temp_path %1/body; proxy_temp_path %1/proxy; fastcgi_temp_path %1/fcgi;\n"
                         "  uwsgi_temp_path %1/uwsgi; scgi_temp_path %1/scgi;\n"
                         "  types { text/plain txt; }\n"
                         "  server { listen 127.0.0.1:%2; root %1; }\n"
                         "}\n")
                         .arg(root)
                         .arg(_port)
                         .toUtf8());
        config.close();
        _process.start(u"nginx"_s, {u"-p"_s, root, u"-c"_s, root + u"/nginx.conf"_s});
        if (!_process.waitForStarted())
            return false;
        for (int attempt = 0; attempt < 100; ++attempt) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, _port);
            if (socket.waitForConnected(100))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    ~Nginx()
    {
        _process.terminate();
        _process.waitForFinished(3000);
    }

    QString Url(const QString& path) const { return u"http://127.0.0.1:%1/"_s.arg(_port) + path; }

private:
    QTemporaryDir _folder;
    QProcess _process;
    quint16 _port = 0;
};

HttpResponseModel Await(QFuture<HttpResponseModel> future)
{
    if (!future.isFinished()) {
        QEventLoop loop;
        future.then(&loop, [&loop](const HttpResponseModel&) { loop.quit(); });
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

// Resident-memory high-water mark, reset so that each iteration measures its own.
long PeakKb()
{
    QFile status(u"/proc/self/status"_s);
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

long CurrentKb()
{
    QFile status(u"/proc/self/status"_s);
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

void ResetPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void RawSmallGets(benchmark::State& state)
{
    CURL* easy = curl_easy_init();
    const QByteArray url = SmallUrl.toUtf8();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendTo);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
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
    const HttpRequestModel request = Get(SmallUrl);
    for (auto _ : state) {
        const HttpResponseModel response = Await(service.SendRequestAsync(request, {}));
        if (response.SizeBytes != 100)
            state.SkipWithError("GET failed");
    }
}

void RawBigBody(benchmark::State& state)
{
    CURL* easy = curl_easy_init();
    const QByteArray url = BigUrl.toUtf8();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendTo);
    long peakKb = 0;
    for (auto _ : state) {
        std::string body;
        body.reserve(BigBytes);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        state.PauseTiming();
        ResetPeak();
        const long before = CurrentKb();
        state.ResumeTiming();
        if (curl_easy_perform(easy) != CURLE_OK || static_cast<qint64>(body.size()) != BigBytes)
            state.SkipWithError("raw download failed");
        peakKb = std::max(peakKb, PeakKb() - before);
    }
    curl_easy_cleanup(easy);
    state.SetBytesProcessed(state.iterations() * BigBytes);
    state.counters["peak_per_body_byte"] = peakKb * 1024.0 / BigBytes;
}

void ServiceBigBody(benchmark::State& state)
{
    HttpService service;
    const HttpRequestModel request = Get(BigUrl);
    long peakKb = 0;
    qint64 longestStallUs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeak();
        const long before = CurrentKb();
        state.ResumeTiming();
        // A timer that asks to run every millisecond shows how long the
        // event loop was kept from running it.
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
            longestStallUs = std::max(longestStallUs, sinceTick.nsecsElapsed() / 1000);
            sinceTick.restart();
        });
        ticker.start();
        {
            const HttpResponseModel response = Await(service.SendRequestAsync(request, {}));
            longestStallUs = std::max(longestStallUs, sinceTick.nsecsElapsed() / 1000);
            if (response.SizeBytes != BigBytes || response.Body.size() != BigBytes)
                state.SkipWithError("download failed");
            peakKb = std::max(peakKb, PeakKb() - before);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * BigBytes);
    state.counters["peak_per_body_byte"] = peakKb * 1024.0 / BigBytes;
    state.counters["longest_ui_stall_ms"] = longestStallUs / 1000.0;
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

BENCHMARK(RawSmallGets)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ServiceSmallGets)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawBigBody)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ServiceBigBody)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(CancelLatency)->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Nginx nginx;
    if (!nginx.Start()) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    SmallUrl = nginx.Url(u"small.txt"_s);
    BigUrl = nginx.Url(u"big.txt"_s);
    // Accepts connections (the kernel does) and never answers.
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost);
    SilentUrl = u"http://127.0.0.1:%1/"_s.arg(silent.serverPort());

    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
