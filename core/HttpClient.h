#pragma once

#include "CancellationToken.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace Quorvel::Core {

class CurlLibrary;

// The process's one HTTP/1.1 client: a libcurl multi handle driven by the Qt
// event loop of the thread that made it, so exchanges overlap and reuse
// connections without a thread of their own and without blocking that thread.
// It is used, and its results come back, on that thread alone.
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

    // Every libcurl call goes through curl, which must outlive the client.
    explicit HttpClient(const CurlLibrary& curl);
    ~HttpClient();

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts the exchange and returns at once; the event loop carries it on.
    // A cancellation of token, from any thread, or the time-out, ends the
    // exchange with Outcome::Cancelled.
    QFuture<Response> Start(Request request, const CancellationToken& token);

private:
    struct Transfer;
    struct Watch {
        QSocketNotifier* Read = nullptr;
        QSocketNotifier* Write = nullptr;
    };

    static int OnSocket(void* easy, int socket, int what, void* client, void* watch);
    static int OnTimer(void* multi, long timeoutMs, void* client);
    void Act(int socket, int events);
    void ResumeLater(std::uint64_t id);
    void Cancel(std::uint64_t id);
    void Begin(std::unique_ptr<Transfer> transfer);
    void BeginHop(Transfer& transfer);
    void Finish(Transfer& transfer, int curlResult);
    void Deliver(std::unique_ptr<Transfer> transfer);

    const CurlLibrary& _curl;
    void* _multi = nullptr;
    QObject _context;
    QTimer* _timer = nullptr;
    bool _closing = false;
    std::chrono::steady_clock::time_point _sliceStart;
    std::uint64_t _nextId = 1;
    std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> _running;
    std::unordered_map<int, Watch> _watches;
    std::vector<void*> _idleHandles;
};

} // namespace Quorvel::Core
