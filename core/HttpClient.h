#pragma once

#include "CancellationToken.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Quorvel::Core {

// The process's one HTTP/1.1 client: a libcurl multi handle driven by one
// worker thread, so exchanges overlap and reuse connections while the thread
// that starts them never blocks. Results come back on the thread that created
// the client.
class HttpClient {
public:
    struct Header {
        QByteArray Name;
        QByteArray Value;
    };

    struct Request {
        QByteArray Url;
        QByteArray Method;
        QList<Header> Headers;
        // Sent with its media type only when present.
        std::optional<QByteArray> Body;
        QByteArray ContentType;
        std::chrono::milliseconds Timeout{0};
        // Certificate authorities to trust instead of the system's store.
        QByteArray CaFile;
    };

    enum class Outcome { Completed, Cancelled, Failed };

    struct Response {
        Outcome Result = Outcome::Failed;
        QString Error;
        std::chrono::steady_clock::time_point Finished;
        int StatusCode = 0;
        QString StatusText;
        // Headers of the final response as received, repeats included.
        QList<std::pair<QString, QString>> Headers;
        QString Body;
        std::int64_t SizeBytes = 0;
    };

    // The largest body a response may have.
    static constexpr std::int64_t MaxBodyBytes = 2'147'483'647;
    static constexpr int MaxRedirects = 50;

    HttpClient();
    ~HttpClient();

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts the exchange and returns at once. The future completes on the
    // client's thread; a cancellation of token, or the time-out, ends the
    // exchange with Outcome::Cancelled.
    QFuture<Response> Start(Request request, const CancellationToken& token);

private:
    struct Transfer;

    void Run();
    void RequestCancel(std::uint64_t id);
    void Begin(std::unique_ptr<Transfer> transfer);
    void BeginHop(Transfer& transfer);
    void Finish(Transfer& transfer, int curlResult);
    void Deliver(std::unique_ptr<Transfer> transfer);

    void* _multi = nullptr;
    QObject _context;
    std::atomic<std::uint64_t> _nextId = 1;

    std::mutex _mutex;
    std::vector<std::unique_ptr<Transfer>> _incoming;
    std::vector<std::uint64_t> _cancels;
    bool _stopping = false;

    // Owned by the worker thread alone.
    std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> _running;
    std::vector<void*> _idleHandles;

    std::thread _worker;
};

} // namespace Quorvel::Core
