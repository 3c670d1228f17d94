/*
 * Turns an edited request model into a send on the process's one HTTP client, and the client's
 * result into a response record. SendRequestAsync checks and converts the model with BuildRequest
 * and creates the client on first use through Prepare. It hands back a future that the completion
 * fills. Any exception while building or starting comes back as a ready future with an error
 * message. The time-out and CA file are static settings copied into each request as it is sent.
 */
#include "HttpService.h"

#include "CurlLibrary.h"
#include "Fail.h"
#include "HttpClient.h"
#include "RequestHead.h"
#include "RequestUrl.h"

#include <QFile>
#include <QHash>
#include <QPromise>

#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>

namespace Quorvel::Core {

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

// Created by the first send; the exit handler that Prepare registers resets it.
std::unique_ptr<HttpClient> HttpService::_client;
std::chrono::milliseconds HttpService::_timeout = HttpService::DefaultTimeout;
QString HttpService::_caFile;

namespace {

// tchar of RFC 9110: the characters a method or a header name may hold.
bool IsToken(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool alphanumeric = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!alphanumeric && !QStringView(u"!#$%&'*+-.^_`|~").contains(c))
            return false;
    }
    return true;
}

// Headers that describe a body; they come from the body alone.
bool IsBodyHeader(const QString& name)
{
    static const QStringList names = {
        u"Allow"_s, u"Content-Disposition"_s, u"Content-Encoding"_s, u"Content-Language"_s,
        u"Content-Length"_s, u"Content-Location"_s, u"Content-MD5"_s, u"Content-Range"_s,
        u"Content-Type"_s, u"Expires"_s, u"Last-Modified"_s,
    };
    // Matched in any case; used to drop such headers from what is sent and to place them last
    // among response headers.
    return names.contains(name, Qt::CaseInsensitive);
}

// Refuses what would change the message's framing or could not be sent as is.
QByteArray HeaderValue(const QString& name, const QString& value)
{
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        // Refusing everything above 0x7F also makes the Latin-1 conversion below lossless.
        if (u == u'\r' || u == u'\n' || u == u'\0' || u > 0x7F)
            Fail(u"The value of the header \"%1\" holds a line break, a NUL or a non-ASCII character, "
                 "which cannot be sent."_s.arg(name));
    }
    return value.toLatin1();
}

HttpClient::Request BuildRequest(const HttpRequestModel& request)
{
    HttpClient::Request built;
    built.Url = RequestUrl::EncodeTarget(HttpService::VerifyUrl(request.Url).toUtf8());
    // A send that comes while libcurl still loads does not wait for it when
    // the URL is sure to parse; the client's thread reads it once loaded.
    if (CurlLibrary::IsLoaded() || !RequestUrl::IsPlain(built.Url))
        built.Url = RequestUrl::Parse(CurlLibrary::Instance(), built.Url);
    else
        built.ParseUrl = true;

    if (!IsToken(request.Method))
        Fail(u"\"%1\" is not a valid HTTP method."_s.arg(request.Method));
    built.Method = request.Method.toLatin1();

    for (const auto& [name, value] : request.Headers) {
        // Invalid or body-describing names are dropped without an error, so the media type comes
        // only from ContentType.
        if (!IsToken(name) || IsBodyHeader(name))
            continue;
        built.Headers.append({name.toLatin1(), HeaderValue(name, value)});
    }

    // A HEAD response announces a body that never comes, so libcurl can only
    // send HEAD without one; a body there would have it wait for the time-out.
    if (request.Body && !request.Body->isEmpty() && request.Method != u"GET"_s && request.Method != u"DELETE"_s
        && request.Method != u"HEAD"_s) {
        const QString& type = request.ContentType;
        const qsizetype slash = type.indexOf(u'/');
        // Example: "application/json" passes and is sent as "application/json; charset=utf-8",
        // while "text" (no slash) and "application/json; charset=x" (space and ';' in the subtype)
        // fail.
        if (slash < 0 || !IsToken(QStringView(type).first(slash)) || !IsToken(QStringView(type).sliced(slash + 1)))
            Fail(u"\"%1\" is not a valid media type."_s.arg(type));
        built.ContentType = type.toLatin1() + "; charset=utf-8";
        built.Body = request.Body->toUtf8();
    }

    const RequestHead::FirstPiece piece = RequestHead::FirstPieceOf(built);
    if (piece.Bytes > RequestHead::MaxFirstPieceBytes)
        Fail(u"The request's headers are 1 MiB or larger (%1 bytes with the request line%2), more than can be sent."_s.arg(piece.Bytes).arg(
            piece.WithBody ? u" and the short body that goes out with them"_s : QString()));
    return built;
}

std::int64_t ElapsedMs(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
}

// Response headers in order of arrival, then the body's; repeats of a name,
// in any case, gather under its first spelling.
OrderedMap<QString, QStringList> GatherHeaders(const QList<std::pair<QString, QString>>& headers)
{
    QList<std::pair<QString, QStringList>> gathered;
    QHash<QString, qsizetype> positions;
    // The first pass takes the headers that are not body headers, the second the body headers.
    // Example: Set-Cookie: a, content-type: x, set-cookie: b gives Set-Cookie [a, b], then
    // content-type [x].
    for (const bool bodyHeaders : {false, true}) {
        for (const auto& [name, value] : headers) {
            if (IsBodyHeader(name) != bodyHeaders)
                continue;
            const QString key = name.toLower();
            const auto found = positions.constFind(key);
            if (found == positions.cend()) {
                positions.insert(key, gathered.size());
                gathered.append({name, QStringList{value}});
            } else {
                gathered[*found].second.append(value);
            }
        }
    }
    OrderedMap<QString, QStringList> map;
    for (auto& [name, values] : gathered)
        map.Set(name, std::move(values));
    return map;
}

// The record of a send that reached the client.
HttpResponseModel Record(Clock::time_point start, HttpClient::Response response)
{
    HttpResponseModel record;
    // Measured to when the client's thread finished the exchange, not to when this runs.
    record.DurationMs = ElapsedMs(start, response.Finished);
    switch (response.Result) {
    case HttpClient::Outcome::Cancelled:
        // A time-out arrives here as Cancelled too, so both get this message.
        record.ErrorMessage = u"Request timed out or was cancelled."_s;
        break;
    case HttpClient::Outcome::Failed:
        record.ErrorMessage = u"Network Error: "_s + response.Error;
        break;
    // Any status, 404 or 500 included, is a completed exchange with no ErrorMessage.
    case HttpClient::Outcome::Completed:
        record.StatusCode = response.StatusCode;
        record.StatusText = std::move(response.StatusText);
        record.Headers = GatherHeaders(response.Headers);
        record.SizeBytes = response.SizeBytes;
        record.Body = std::move(response.Body);
        break;
    }
    return record;
}

} // namespace

QString HttpService::VerifyUrl(const QString& url)
{
    if (url.startsWith(u"http://"_s) || url.startsWith(u"https://"_s))
        return url;
    return u"https://"_s + url;
}

QFuture<HttpResponseModel> HttpService::SendRequestAsync(const HttpRequestModel& request, CancellationToken token)
{
    // Taken before building, so DurationMs also counts checking the request.
    const Clock::time_point start = Clock::now();
    const auto fail = [start](const QString& message) {
        HttpResponseModel record;
        record.DurationMs = ElapsedMs(start, Clock::now());
        record.ErrorMessage = u"Network Error: "_s + message;
        return QtFuture::makeReadyFuture(std::move(record));
    };
    try {
        // Built before Prepare, so a request refused here never starts the client's thread.
        HttpClient::Request built = BuildRequest(request);
        // Copied now, so changing these settings affects only later sends; an empty CA file name
        // leaves the system's store in use.
        built.Timeout = _timeout;
        built.CaFile = QFile::encodeName(_caFile);
        Prepare();
        // Held by a shared pointer because QPromise can only be moved, while Completion, a
        // std::function, must be copyable.
        auto promise = std::make_shared<QPromise<HttpResponseModel>>();
        QFuture<HttpResponseModel> future = promise->future();
        promise->start();
        // done may run within Start when libcurl is known to be unusable; the future is then
        // already finished when returned.
        _client->Start(std::move(built), token, [start, promise](HttpClient::Response response) {
            try {
                promise->addResult(Record(start, std::move(response)));
            } catch (...) {
                // An exception from Record is stored in the future instead of escaping into the
                // client.
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    } catch (const std::bad_alloc&) {
        return fail(u"Not enough memory to send this request."_s);
    } catch (const std::exception& error) {
        return fail(QString::fromUtf8(error.what()));
    }
}

void HttpService::Prepare()
{
    if (_client)
        return;
    // The ready callback runs on the client's thread once libcurl is set up, and not at all if the
    // client is destroyed first.
    _client = std::make_unique<HttpClient>([] {
        // Closes the client's connections at exit before OpenSSL's own
        // clean-up, which libcurl registered just now.
        std::atexit([] { _client.reset(); });
    });
}

void HttpService::SetTimeoutForTesting(std::chrono::milliseconds timeout)
{
    _timeout = timeout;
}

void HttpService::SetCaFileForTesting(const QString& path)
{
    _caFile = path;
}

} // namespace Quorvel::Core
