#pragma once

#include "CancellationToken.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Quorvel::Core {

class CurlLibrary;

// The process's one HTTP/1.1 client: a libcurl multi handle on a thread of
// its own, so that exchanges overlap, reuse connections and receive their
// bodies without taking time from the thread that sends. That thread loads
// libcurl too, so that making the client costs its maker nothing. Exchanges
// are started, and their results come back, on the thread that made the
// client; cancellations may come from any thread.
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
        // Url still to be read by libcurl's parser, on the client's thread:
        // it came before libcurl had loaded.
        bool ParseUrl = false;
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

    // Starts the client's thread, which loads libcurl and then calls ready,
    // on that thread, once libcurl is set up, unless the client is being
    // destroyed by then.
    explicit HttpClient(std::function<void()> ready = {});
    // Ends the exchanges still running without calling their done.
    ~HttpClient();

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    using Completion = std::function<void(Response)>;

    // Hands the exchange to the client's thread and returns at once; done
    // gets the result on the thread that made the client (within this call
    // when libcurl is known to be unusable). A cancellation of token, from
    // any thread, or the time-out, ends the exchange with Outcome::Cancelled.
    void Start(Request request, const CancellationToken& token, Completion done);

private:
    struct Transfer;
    struct Pending {
        Completion Done;
        CancellationToken::Registration Registration;
    };

    // On the client's thread.
    void Run();
    bool SetUp();
    void ShutDown();
    void Begin(std::unique_ptr<Transfer> transfer);
    void BeginHop(Transfer& transfer);
    void Cancel(std::uint64_t id);
    void Finish(Transfer& transfer, int curlResult);
    void Deliver(std::unique_ptr<Transfer> transfer);
    void Post(std::uint64_t id, Response response);
    // On the thread that made the client.
    void Complete(std::uint64_t id, Response response);
    // From any thread: has the client's thread look at its queues.
    void Wake();
    // On the client's thread: waits a moment for a wake-up before sleeping.
    void Linger();

    // The thread that made the client.
    QObject _context;
    std::uint64_t _nextId = 1;
    std::unordered_map<std::uint64_t, Pending> _pending;

    // Shared, under _mutex.
    std::mutex _mutex;
    std::vector<std::unique_ptr<Transfer>> _queued;
    std::vector<std::uint64_t> _cancelled;
    bool _stopping = false;
    // Why libcurl cannot be used, once that is known.
    QString _failure;
    // Set once libcurl is set up; written under _mutex, then only read.
    const CurlLibrary* _curl = nullptr;
    void* _multi = nullptr;
    // Written to wake the client's thread; read by it.
    int _wakeFd = -1;
    // Set with every wake-up, cleared as the client's thread takes the queues.
    std::atomic<bool> _woken{false};

    // The client's thread.
    std::function<void()> _ready;
    std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> _running;
    std::vector<void*> _idleHandles;
    bool _delivered = false;
    // Last, so that the thread starts with everything else in place.
    std::thread _thread;
};

} // namespace Quorvel::Core
