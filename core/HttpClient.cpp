#include "HttpClient.h"

#include "CurlLibrary.h"
#include "RequestUrl.h"
#include "Utf8StreamDecoder.h"

#include <QMetaObject>

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <new>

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

QString TooLargeMessage()
{
    return u"The response body is larger than %1 bytes."_s.arg(HttpClient::MaxBodyBytes);
}

bool IsRedirect(int status)
{
    return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool SameHost(const CurlLibrary& curl, CURLU* a, CURLU* b)
{
    const auto part = [&curl](CURLU* url, CURLUPart which) {
        char* text = nullptr;
        QByteArray value;
        if (curl.UrlGet(url, which, &text, CURLU_DEFAULT_PORT) == CURLUE_OK)
            value = QByteArray(text).toLower();
        curl.Free(text);
        return value;
    };
    return part(a, CURLUPART_HOST) == part(b, CURLUPART_HOST) && part(a, CURLUPART_PORT) == part(b, CURLUPART_PORT);
}

QByteArray Scheme(const CurlLibrary& curl, CURLU* url)
{
    char* text = nullptr;
    QByteArray scheme;
    if (curl.UrlGet(url, CURLUPART_SCHEME, &text, 0) == CURLUE_OK)
        scheme = QByteArray(text).toLower();
    curl.Free(text);
    return scheme;
}

QByteArrayView Trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.chop(1);
    return text;
}

bool HasHeader(const HttpClient::Request& request, QByteArrayView name)
{
    return std::any_of(request.Headers.cbegin(), request.Headers.cend(),
                       [name](const HttpClient::Header& header) { return header.Name.compare(name, Qt::CaseInsensitive) == 0; });
}

// The header lines handed to libcurl: "Name: value", "Name;" for an empty
// value and "Name:" for a header of libcurl's own that is not to be sent.
QList<QByteArray> HeaderLines(const HttpClient::Request& request)
{
    QList<QByteArray> lines;
    for (const HttpClient::Header& header : request.Headers) {
        // "Name;" is how libcurl sends a header with an empty value; it would
        // drop one of white space alone, which the server trims to empty anyway.
        const bool blank = Trimmed(header.Value).isEmpty();
        lines.append(blank ? QByteArray(header.Name + ';') : QByteArray(header.Name + ": " + header.Value));
    }
    // libcurl's own "Accept: */*" and "Expect: 100-continue" are switched off
    // unless the request carries those headers itself.
    if (!HasHeader(request, "Accept"))
        lines.append("Accept:");
    if (!HasHeader(request, "Expect"))
        lines.append("Expect:");
    if (request.Body)
        lines.append("Content-Type: " + request.ContentType);
    else if (request.Method == "POST" || request.Method == "PUT" || request.Method == "PATCH")
        // Methods that define a body announce an empty one; some servers
        // refuse them with 411 otherwise.
        lines.append("Content-Length: 0");
    return lines;
}

} // namespace

HttpClient::FirstPiece HttpClient::FirstPieceOf(const Request& request)
{
    // "scheme://[user[:password]@]host[:port][target][#fragment]"
    const QByteArray& url = request.Url;
    const qsizetype authorityStart = url.indexOf("://") + 3;
    qsizetype authorityEnd = authorityStart;
    while (authorityEnd < url.size() && url[authorityEnd] != '/' && url[authorityEnd] != '?' && url[authorityEnd] != '#')
        ++authorityEnd;
    const QByteArrayView authority = QByteArrayView(url).sliced(authorityStart, authorityEnd - authorityStart);
    const qsizetype at = authority.lastIndexOf('@');
    QByteArrayView host = authority.sliced(at + 1);
    // The port is left out of Host where it is the scheme's own.
    if ((url.startsWith("http:") && host.endsWith(":80")) || (url.startsWith("https:") && host.endsWith(":443")))
        host.chop(url.startsWith("http:") ? 3 : 4);
    const qsizetype fragment = url.indexOf('#', authorityEnd);
    QByteArrayView target = QByteArrayView(url).sliced(authorityEnd, (fragment < 0 ? url.size() : fragment) - authorityEnd);

    FirstPiece piece;
    piece.Bytes = request.Method.size() + 1 + (target.startsWith('/') ? 0 : 1) + target.size() + qsizetype(sizeof(" HTTP/1.1\r\n")) - 1;
    if (!HasHeader(request, "Host"))
        piece.Bytes += qsizetype(sizeof("Host: \r\n")) - 1 + host.size();
    // Credentials in the URL go out as Basic authorization.
    if (at >= 0 && !HasHeader(request, "Authorization")) {
        QByteArray credentials = QByteArray::fromPercentEncoding(authority.first(at).toByteArray());
        if (!credentials.contains(':'))
            credentials += ':';
        piece.Bytes += qsizetype(sizeof("Authorization: Basic \r\n")) - 1 + credentials.toBase64().size();
    }
    for (const QByteArray& line : HeaderLines(request)) {
        if (!line.endsWith(':'))
            piece.Bytes += line.size() + 2;
    }
    if (request.Body) {
        piece.Bytes += qsizetype(sizeof("Content-Length: \r\n")) - 1 + QByteArray::number(request.Body->size()).size();
        // libcurl sends a body under 64 KiB with the head, unless it is to
        // wait for a 100 Continue first.
        const bool waits = std::any_of(request.Headers.cbegin(), request.Headers.cend(), [](const Header& header) {
            return header.Name.compare("Expect", Qt::CaseInsensitive) == 0 && header.Value.toLower().contains("100-continue");
        });
        piece.WithBody = request.Body->size() < 64 * 1024 && !waits;
        if (piece.WithBody)
            piece.Bytes += request.Body->size();
    }
    piece.Bytes += 2;
    return piece;
}

struct HttpClient::Transfer {
    const CurlLibrary* Curl = nullptr;
    std::uint64_t Id = 0;
    Request Sent;
    Clock::time_point Deadline;

    CURL* Easy = nullptr;
    curl_slist* HeaderList = nullptr;
    char ErrorBuffer[CURL_ERROR_SIZE] = {};
    int Redirects = 0;

    // The response of the current hop.
    Response Result;
    QList<std::pair<QByteArray, QByteArray>> RawHeaders;
    bool HeadersDone = false;
    std::optional<QByteArray> NextUrl;
    Utf8StreamDecoder Decoder;
    std::int64_t Received = 0;
    QString OwnError;

    void ResetHop()
    {
        Result = Response();
        RawHeaders.clear();
        HeadersDone = false;
        NextUrl.reset();
        Decoder = Utf8StreamDecoder();
        Received = 0;
        OwnError.clear();
        ErrorBuffer[0] = '\0';
    }

    const QByteArray* FindHeader(QByteArrayView name) const
    {
        for (const auto& [headerName, value] : RawHeaders) {
            if (headerName.compare(name, Qt::CaseInsensitive) == 0)
                return &value;
        }
        return nullptr;
    }

    // Decides, once the final headers are in, whether this response is a
    // redirect to follow, and sizes the body.
    bool HeadersComplete()
    {
        curl_off_t length = -1;
        // These responses have no body, whatever length they announce.
        const int status = Result.StatusCode;
        if (Sent.Method != "HEAD" && status != 204 && status != 304)
            Curl->EasyGetinfo(Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > MaxBodyBytes) {
            OwnError = TooLargeMessage();
            return false;
        }
        if (const QByteArray* location = FindHeader("Location"); location && IsRedirect(status) && Redirects < MaxRedirects)
            NextUrl = FollowableTarget(*location);
        if (!NextUrl && length > 0) {
            try {
                Decoder.Reserve(length);
            } catch (const std::bad_alloc&) {
                OwnError = u"Not enough memory for a response body of %1 bytes."_s.arg(length);
                return false;
            }
        }
        return true;
    }

    // The absolute target of a redirect, or nothing when it may not be
    // followed: only http and https, and never from https down to http.
    std::optional<QByteArray> FollowableTarget(const QByteArray& location) const
    {
        const CurlLibrary& curl = *Curl;
        std::optional<QByteArray> target;
        CURLU* base = curl.Url();
        CURLU* next = curl.Url();
        char* text = nullptr;
        if (curl.UrlSet(base, CURLUPART_URL, Sent.Url.constData(), 0) == CURLUE_OK
            && curl.UrlSet(next, CURLUPART_URL, Sent.Url.constData(), 0) == CURLUE_OK
            && curl.UrlSet(next, CURLUPART_URL, location.constData(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) == CURLUE_OK
            && curl.UrlGet(next, CURLUPART_URL, &text, 0) == CURLUE_OK) {
            const QByteArray from = Scheme(curl, base);
            const QByteArray to = Scheme(curl, next);
            if ((to == "http" || to == "https") && !(from == "https" && to == "http"))
                target = QByteArray(text);
        }
        curl.Free(text);
        curl.UrlCleanup(next);
        curl.UrlCleanup(base);
        return target;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* userData)
    {
        auto& transfer = *static_cast<Transfer*>(userData);
        const size_t length = size * count;
        // Trailers, and anything else after the final header block, are not kept.
        if (transfer.HeadersDone)
            return length;
        const QByteArrayView line(data, static_cast<qsizetype>(length));
        if (line.startsWith("HTTP/")) {
            transfer.RawHeaders.clear();
            // "HTTP/1.1 200 OK": the reason is whatever follows the code.
            const QByteArrayView rest = line.sliced(std::min<qsizetype>(line.indexOf(' ') + 1, line.size()));
            const qsizetype space = rest.indexOf(' ');
            transfer.Result.StatusCode = Trimmed(space < 0 ? rest : rest.first(space)).toInt();
            transfer.Result.StatusText = space < 0 ? QString() : QString::fromUtf8(Trimmed(rest.sliced(space + 1)));
            return length;
        }
        const QByteArrayView content = Trimmed(line);
        if (content.isEmpty()) {
            // The end of an interim 1xx block is not the end of the response's.
            if (transfer.Result.StatusCode >= 200 || transfer.Result.StatusCode < 100) {
                transfer.HeadersDone = true;
                return transfer.HeadersComplete() ? length : 0;
            }
            return length;
        }
        if ((line.front() == ' ' || line.front() == '\t') && !transfer.RawHeaders.isEmpty()) {
            // A folded line continues the previous value.
            QByteArray& value = transfer.RawHeaders.back().second;
            value += ' ';
            value += content;
            return length;
        }
        const qsizetype colon = content.indexOf(':');
        if (colon > 0)
            transfer.RawHeaders.append({Trimmed(content.first(colon)).toByteArray(), Trimmed(content.sliced(colon + 1)).toByteArray()});
        return length;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* userData)
    {
        auto& transfer = *static_cast<Transfer*>(userData);
        const size_t length = size * count;
        if (transfer.NextUrl)
            return length;
        transfer.Received += static_cast<std::int64_t>(length);
        if (transfer.Received > HttpClient::MaxBodyBytes) {
            transfer.OwnError = TooLargeMessage();
            return 0;
        }
        try {
            transfer.Decoder.Append(QByteArrayView(data, static_cast<qsizetype>(length)));
        } catch (const std::bad_alloc&) {
            transfer.OwnError = u"Not enough memory for the response body."_s;
            return 0;
        }
        return length;
    }

    // Adjusts the request for the next hop the way browsers do: 303, and
    // 301/302 after a POST, continue with a GET without a body; credentials
    // stay with the host they were meant for.
    void Redirect(const QByteArray& target)
    {
        const int status = Result.StatusCode;
        const bool toGet = (status == 303 && Sent.Method != "GET" && Sent.Method != "HEAD")
            || ((status == 300 || status == 301 || status == 302) && Sent.Method == "POST");
        if (toGet) {
            Sent.Method = "GET";
            Sent.Body.reset();
        }
        const CurlLibrary& curl = *Curl;
        CURLU* from = curl.Url();
        CURLU* to = curl.Url();
        curl.UrlSet(from, CURLUPART_URL, Sent.Url.constData(), 0);
        curl.UrlSet(to, CURLUPART_URL, target.constData(), 0);
        if (!SameHost(curl, from, to)) {
            Sent.Headers.removeIf([](const Header& header) {
                return header.Name.compare("Authorization", Qt::CaseInsensitive) == 0
                    || header.Name.compare("Cookie", Qt::CaseInsensitive) == 0;
            });
        }
        curl.UrlCleanup(to);
        curl.UrlCleanup(from);
        Sent.Url = target;
        ++Redirects;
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
    _curl->EasySetopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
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
    for (const QByteArray& line : HeaderLines(sent))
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
        transfer.Redirect(*transfer.NextUrl);
        _curl->EasyReset(transfer.Easy);
        BeginHop(transfer);
        return;
    }

    Response result;
    long requestBytes = 0;
    _curl->EasyGetinfo(transfer.Easy, CURLINFO_REQUEST_SIZE, &requestBytes);
    if (!transfer.OwnError.isEmpty()) {
        result.Result = Outcome::Failed;
        result.Error = transfer.OwnError;
    } else if (curlResult == CURLE_OUT_OF_MEMORY && !transfer.HeadersDone) {
        // Before the response's headers are complete, libcurl runs out of
        // room only at its own limits: the request it builds, or a header
        // line of the response.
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
        result = std::move(transfer.Result);
        result.Result = Outcome::Completed;
        result.Headers.reserve(transfer.RawHeaders.size());
        for (const auto& [name, value] : std::as_const(transfer.RawHeaders))
            result.Headers.append({QString::fromUtf8(name), QString::fromUtf8(value)});
        result.SizeBytes = transfer.Received;
        result.Body = transfer.Decoder.Finish();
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
