#include "HttpClient.h"

#include "CurlLibrary.h"
#include "HttpRedirect.h"
#include "RequestHead.h"
#include "RequestUrl.h"
#include "ResponseBody.h"
#include "ResponseHead.h"

#include <QMetaObject>

#include <curl/curl.h>

#include <exception>

#include <sys/eventfd.h>
#include <unistd.h>

namespace Quorvel::Core {

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

// Easy handles kept for later exchanges; more than this many in parallel are
// rare enough to make afresh.
constexpr std::size_t MaxIdleHandles = 16;
// Open connections kept for reuse. libcurl's own limit grows with the number
// of exchanges that ever ran at once, so a burst would leave hundreds open.
constexpr long MaxIdleConnections = 16;
// The longest the client's thread sleeps before asking libcurl again; a new
// exchange, a cancellation or libcurl's own timers wake it earlier.
constexpr int IdleWaitMs = 60'000;
// How long the client's thread stays awake after its last exchange ended:
// a caller often starts the next one from the result, and waking a sleeping
// thread costs more than this wait.
constexpr std::chrono::microseconds LingerTime{200};

} // namespace

// One exchange on the client's thread, hop by hop.
struct HttpClient::Transfer {
    const CurlLibrary* Curl = nullptr;
    std::uint64_t Id = 0;
    Request Sent;
    Clock::time_point Deadline;

    CURL* Easy = nullptr;
    curl_slist* HeaderList = nullptr;
    char ErrorBuffer[CURL_ERROR_SIZE] = {};
    int Redirects = 0;

    // The current hop's response.
    ResponseHead Head;
    ResponseBody Body;
    std::optional<QByteArray> NextUrl;
    QString OwnError;

    // What the exchange ends with.
    Response Result;

    void ResetHop()
    {
        Head = ResponseHead();
        Body = ResponseBody();
        NextUrl.reset();
        OwnError.clear();
        ErrorBuffer[0] = '\0';
    }

    // Decides, once the final headers are in, whether this response is a
    // redirect to follow, and sizes the body.
    bool HeadersComplete()
    {
        curl_off_t length = -1;
        // These responses have no body, whatever length they announce.
        const int status = Head.StatusCode();
        if (Sent.Method != "HEAD" && status != 204 && status != 304)
            Curl->EasyGetinfo(Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        const QByteArray* location = Head.Find("Location");
        if (location && HttpRedirect::IsRedirect(status) && Redirects < HttpRedirect::MaxInARow)
            NextUrl = HttpRedirect::Target(*Curl, Sent.Url, *location);
        // A length past the limit fails a redirect too.
        if ((length > 0 && !NextUrl) || length > ResponseBody::MaxBytes) {
            if (!Body.Expect(length)) {
                OwnError = Body.Error();
                return false;
            }
        }
        return true;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* userData)
    {
        auto& transfer = *static_cast<Transfer*>(userData);
        const size_t length = size * count;
        if (transfer.Head.Take(QByteArrayView(data, static_cast<qsizetype>(length))) && !transfer.HeadersComplete())
            return 0;
        return length;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* userData)
    {
        auto& transfer = *static_cast<Transfer*>(userData);
        const size_t length = size * count;
        // A redirect's own body is not kept.
        if (transfer.NextUrl)
            return length;
        if (!transfer.Body.Append(QByteArrayView(data, static_cast<qsizetype>(length)))) {
            transfer.OwnError = transfer.Body.Error();
            return 0;
        }
        return length;
    }
};

HttpClient::HttpClient(std::function<void()> ready)
    : _wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    , _ready(std::move(ready))
    , _thread(&HttpClient::Run, this)
{
}

HttpClient::~HttpClient()
{
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
        Wake();
    }
    _thread.join();
    close(_wakeFd);
}

void HttpClient::Start(Request request, const CancellationToken& token, Completion done)
{
    auto transfer = std::make_unique<Transfer>();
    const std::uint64_t id = _nextId++;
    transfer->Id = id;
    transfer->Deadline = Clock::now() + request.Timeout;
    transfer->Sent = std::move(request);
    Pending& pending = _pending[id];
    pending.Done = std::move(done);
    {
        const std::lock_guard lock(_mutex);
        if (!_failure.isEmpty()) {
            Response failed;
            failed.Error = _failure;
            failed.Finished = Clock::now();
            Complete(id, std::move(failed));
            return;
        }
        _queued.push_back(std::move(transfer));
    }
    // Outside the lock, so that the woken thread does not wait for it.
    Wake();
    // After the transfer is queued, so that a token cancelled already cancels it.
    pending.Registration = token.Register([this, id] {
        const std::lock_guard lock(_mutex);
        _cancelled.push_back(id);
        Wake();
    });
}

void HttpClient::Wake()
{
    // An eventfd beside libcurl's sockets wakes the thread sooner than
    // libcurl's own wake-up, a socket pair.
    _woken.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(_wakeFd, &one, sizeof one);
}

void HttpClient::Complete(std::uint64_t id, Response response)
{
    const auto found = _pending.find(id);
    if (found == _pending.end())
        return;
    Pending pending = std::move(found->second);
    _pending.erase(found);
    pending.Registration = {};
    pending.Done(std::move(response));
}

void HttpClient::Post(std::uint64_t id, Response response)
{
    QMetaObject::invokeMethod(
        &_context, [this, id, response = std::move(response)]() mutable { Complete(id, std::move(response)); },
        Qt::QueuedConnection);
}

void HttpClient::Run()
{
    if (!SetUp())
        return;
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> queued;
        std::vector<std::uint64_t> cancelled;
        {
            const std::lock_guard lock(_mutex);
            if (_stopping)
                break;
            _woken.store(false);
            queued.swap(_queued);
            cancelled.swap(_cancelled);
        }
        for (std::unique_ptr<Transfer>& transfer : queued)
            Begin(std::move(transfer));
        for (const std::uint64_t id : cancelled)
            Cancel(id);

        int active = 0;
        _curl->MultiPerform(_multi, &active);
        int left = 0;
        while (CURLMsg* message = _curl->MultiInfoRead(_multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* transfer = nullptr;
            _curl->EasyGetinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            Finish(*transfer, message->data.result);
        }
        if (std::exchange(_delivered, false) && _running.empty())
            Linger();
        // Returns early for libcurl's own timers and for a wake-up.
        curl_waitfd wake{_wakeFd, CURL_WAIT_POLLIN, 0};
        _curl->MultiPoll(_multi, &wake, 1, IdleWaitMs, nullptr);
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(_wakeFd, &count, sizeof count);
    }
    ShutDown();
}

bool HttpClient::SetUp()
{
    QString failure;
    const CurlLibrary* curl = nullptr;
    void* multi = nullptr;
    try {
        curl = &CurlLibrary::Instance();
        if (curl->GlobalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK || !(multi = curl->MultiInit()))
            failure = u"The HTTP library could not be initialised."_s;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty()) {
        const std::lock_guard lock(_mutex);
        _failure = failure;
        for (const std::unique_ptr<Transfer>& transfer : std::exchange(_queued, {})) {
            Response failed;
            failed.Error = failure;
            failed.Finished = Clock::now();
            Post(transfer->Id, std::move(failed));
        }
        return false;
    }
    curl->MultiSetopt(multi, CURLMOPT_MAXCONNECTS, MaxIdleConnections);
    const std::lock_guard lock(_mutex);
    _curl = curl;
    _multi = multi;
    // A client already being destroyed is past being ready: the process may
    // be exiting, and whatever ready would arrange for later could outlive it.
    if (_ready && !_stopping)
        _ready();
    return true;
}

void HttpClient::ShutDown()
{
    for (auto& [id, transfer] : _running) {
        _curl->MultiRemoveHandle(_multi, transfer->Easy);
        _curl->EasyCleanup(transfer->Easy);
        _curl->SlistFreeAll(transfer->HeaderList);
    }
    _running.clear();
    for (void* easy : _idleHandles)
        _curl->EasyCleanup(easy);
    {
        const std::lock_guard lock(_mutex);
        _curl->MultiCleanup(_multi);
        _multi = nullptr;
    }
    _curl->GlobalCleanup();
}

void HttpClient::Cancel(std::uint64_t id)
{
    const auto found = _running.find(id);
    // A cancel that comes after the exchange is done has nothing left to stop.
    if (found == _running.end())
        return;
    std::unique_ptr<Transfer> transfer = std::move(found->second);
    _running.erase(found);
    _curl->MultiRemoveHandle(_multi, transfer->Easy);
    transfer->Result = Response();
    transfer->Result.Result = Outcome::Cancelled;
    Deliver(std::move(transfer));
}

void HttpClient::Begin(std::unique_ptr<Transfer> transfer)
{
    transfer->Curl = _curl;
    if (transfer->Sent.ParseUrl) {
        try {
            transfer->Sent.Url = RequestUrl::Parse(*_curl, transfer->Sent.Url);
        } catch (const std::runtime_error& error) {
            transfer->Result.Error = QString::fromUtf8(error.what());
            Deliver(std::move(transfer));
            return;
        }
    }
    if (_idleHandles.empty()) {
        transfer->Easy = _curl->EasyInit();
    } else {
        transfer->Easy = _idleHandles.back();
        _idleHandles.pop_back();
    }
    Transfer& added = *transfer;
    _running.emplace(added.Id, std::move(transfer));
    BeginHop(added);
}

void HttpClient::BeginHop(Transfer& transfer)
{
    CURL* easy = transfer.Easy;
    const Request& sent = transfer.Sent;
    // Rounded up, so that the hops together get the whole time-out.
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(transfer.Deadline - Clock::now());
    if (remaining.count() <= 0) {
        Finish(transfer, CURLE_OPERATION_TIMEDOUT);
        return;
    }
    transfer.ResetHop();

    // The handle comes clean: new, reset when put away, or reset after the
    // previous hop.
    _curl->EasySetopt(easy, CURLOPT_PRIVATE, &transfer);
    _curl->EasySetopt(easy, CURLOPT_URL, sent.Url.constData());
    _curl->EasySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    _curl->EasySetopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    _curl->EasySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A millisecond more: libcurl times on CLOCK_MONOTONIC_RAW, which can run a
    // little ahead of our clock and end the time-out before our deadline.
    _curl->EasySetopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count() + 1));
    // Compressed bodies are handed over as they arrive.
    _curl->EasySetopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // A proxy's answer to CONNECT is no response of the server's.
    _curl->EasySetopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    _curl->EasySetopt(easy, CURLOPT_ERRORBUFFER, transfer.ErrorBuffer);
    _curl->EasySetopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    _curl->EasySetopt(easy, CURLOPT_HEADERDATA, &transfer);
    _curl->EasySetopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    _curl->EasySetopt(easy, CURLOPT_WRITEDATA, &transfer);
    if (!sent.CaFile.isEmpty())
        _curl->EasySetopt(easy, CURLOPT_CAINFO, sent.CaFile.constData());

    _curl->SlistFreeAll(transfer.HeaderList);
    curl_slist* list = nullptr;
    for (const QByteArray& line : RequestHead::Lines(sent))
        list = _curl->SlistAppend(list, line.constData());
    transfer.HeaderList = list;
    _curl->EasySetopt(easy, CURLOPT_HTTPHEADER, list);

    if (sent.Body) {
        _curl->EasySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sent.Body->size()));
        _curl->EasySetopt(easy, CURLOPT_POSTFIELDS, sent.Body->constData());
        _curl->EasySetopt(easy, CURLOPT_CUSTOMREQUEST, sent.Method.constData());
    } else if (sent.Method == "HEAD") {
        // Waiting for the body that a HEAD response announces would hang.
        _curl->EasySetopt(easy, CURLOPT_NOBODY, 1L);
    } else if (sent.Method != "GET") {
        _curl->EasySetopt(easy, CURLOPT_CUSTOMREQUEST, sent.Method.constData());
    }
    _curl->MultiAddHandle(_multi, easy);
}

void HttpClient::Finish(Transfer& transfer, int curlResult)
{
    _curl->MultiRemoveHandle(_multi, transfer.Easy);
    if (curlResult == CURLE_OK && transfer.OwnError.isEmpty() && transfer.NextUrl) {
        HttpRedirect::Follow(*_curl, transfer.Sent, transfer.Head.StatusCode(), *transfer.NextUrl);
        ++transfer.Redirects;
        _curl->EasyReset(transfer.Easy);
        BeginHop(transfer);
        return;
    }

    Response result;
    if (!transfer.OwnError.isEmpty()) {
        result.Result = Outcome::Failed;
        result.Error = transfer.OwnError;
    } else if (curlResult == CURLE_OUT_OF_MEMORY && !transfer.Head.IsComplete()) {
        // Before the response's headers are complete, libcurl runs out of
        // room only at its own limits: the request it builds, or a header
        // line of the response.
        long requestBytes = 0;
        _curl->EasyGetinfo(transfer.Easy, CURLINFO_REQUEST_SIZE, &requestBytes);
        result.Result = Outcome::Failed;
        result.Error = requestBytes > 0 ? u"A response header is 100 KB or longer, more than can be received."_s
                                        : u"The request's headers are 1 MiB or larger, more than can be sent."_s;
    } else if (curlResult == CURLE_OPERATION_TIMEDOUT) {
        result.Result = Outcome::Cancelled;
    } else if (curlResult != CURLE_OK) {
        result.Result = Outcome::Failed;
        const auto code = static_cast<CURLcode>(curlResult);
        result.Error = QString::fromUtf8(transfer.ErrorBuffer[0] ? transfer.ErrorBuffer : _curl->EasyStrerror(code));
    } else {
        result.Result = Outcome::Completed;
        result.StatusCode = transfer.Head.StatusCode();
        result.StatusText = transfer.Head.StatusText();
        result.Headers = transfer.Head.Headers();
        result.SizeBytes = transfer.Body.Size();
        result.Body = transfer.Body.Finish();
    }
    transfer.Result = std::move(result);

    const auto found = _running.find(transfer.Id);
    std::unique_ptr<Transfer> owned = std::move(found->second);
    _running.erase(found);
    Deliver(std::move(owned));
}

void HttpClient::Linger()
{
    const Clock::time_point until = Clock::now() + LingerTime;
    while (!_woken.load() && Clock::now() < until)
        std::this_thread::yield();
}

void HttpClient::Deliver(std::unique_ptr<Transfer> transfer)
{
    _delivered = true;
    transfer->Result.Finished = Clock::now();
    // The result goes first: putting the handle away is nothing the caller waits for.
    const Outcome outcome = transfer->Result.Result;
    Post(transfer->Id, std::move(transfer->Result));
    if (transfer->Easy) {
        // A handle that ended in a failure or a cancellation may keep state
        // that a reset does not undo, so only a completed one is kept.
        if (outcome == Outcome::Completed && _idleHandles.size() < MaxIdleHandles) {
            _curl->EasyReset(transfer->Easy);
            _idleHandles.push_back(transfer->Easy);
        } else {
            _curl->EasyCleanup(transfer->Easy);
        }
        transfer->Easy = nullptr;
    }
    _curl->SlistFreeAll(transfer->HeaderList);
    transfer->HeaderList = nullptr;
}

} // namespace Quorvel::Core
