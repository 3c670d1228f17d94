/*
 * Downloads from the release feed with libcurl, reached through CurlLibrary. Fetch collects a
 * whole body by wrapping Stream with a sink that enforces a size cap. Stream checks the address,
 * opens a CurlHandle for the one transfer, sets the options and runs it, while a Transfer record
 * carries the sink and the stop flag into libcurl's write and progress callbacks. Each failure
 * ends in Fail, with a message chosen by what ended the transfer.
 */
#include "FeedDownloader.h"

#include "CurlLibrary.h"
#include "Fail.h"

#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using Quorvel::Core::CurlLibrary;

namespace Quorvel::Update {

namespace {

// Shared with both callbacks through their user-data pointers; it lives on Stream's stack for the
// whole blocking perform. SinkEnded tells a refusal by the sink apart from other write errors.
struct Transfer {
    const FeedDownloader::Sink* Sink = nullptr;
    const std::atomic<bool>* Stop = nullptr;
    bool SinkEnded = false;

    static size_t OnBody(char* data, size_t size, size_t count, void* userData)
    {
        auto& transfer = *static_cast<Transfer*>(userData);
        const size_t length = size * count;
        if (!(*transfer.Sink)(QByteArrayView(data, static_cast<qsizetype>(length)))) {
            transfer.SinkEnded = true;
            // Returning less than the piece's length makes libcurl abort the transfer with a write
            // error.
            return 0;
        }
        return length;
    }

    static int OnProgress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        // A non-zero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK; libcurl calls this
        // periodically, also while no data arrives, so a raised stop is seen during stalls.
        return static_cast<Transfer*>(userData)->Stop->load() ? 1 : 0;
    }
};

// Keeps libcurl's global state alive for one transfer.
class CurlHandle {
public:
    explicit CurlHandle(const CurlLibrary& curl)
        : _curl(curl)
    {
        _curl.GlobalInit(CURL_GLOBAL_DEFAULT);
        Easy = _curl.EasyInit();
        if (!Easy) {
            _curl.GlobalCleanup();
            Fail(u"The HTTP library could not start a transfer."_s);
        }
    }
    ~CurlHandle()
    {
        _curl.EasyCleanup(Easy);
        _curl.GlobalCleanup();
    }
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    CURL* Easy = nullptr;

private:
    const CurlLibrary& _curl;
};

bool IsLoopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    if (host == u"::1"_s)
        return true;
    // QUrl gives IPv4 hosts in their normal dotted form.
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4 || parts[0] != u"127"_s)
        return false;
    for (const QString& part : parts) {
        bool number = false;
        if (part.toUInt(&number) > 255 || !number)
            return false;
    }
    return true;
}

} // namespace

bool FeedDownloader::IsAllowed(const QUrl& url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"https"_s || (scheme == u"http"_s && IsLoopback(url));
}

QByteArray FeedDownloader::Fetch(const QString& url, std::int64_t maxBytes, const std::atomic<bool>& stop)
{
    QByteArray body;
    Stream(
        url,
        [&body, maxBytes](QByteArrayView piece) {
            // Counts decoded bytes, as libcurl hands the write callback the body after gzip or
            // deflate decoding; with maxBytes 100, 90 bytes held and a piece of 20, the sink
            // refuses and Stream fails.
            if (body.size() + piece.size() > maxBytes)
                return false;
            body.append(piece);
            return true;
        },
        stop);
    return body;
}

void FeedDownloader::Stream(const QString& url, const Sink& sink, const std::atomic<bool>& stop)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!IsAllowed(parsed))
        Fail(u"%1 is no https address."_s.arg(url));
    const CurlLibrary& curl = CurlLibrary::Instance();
    CurlHandle handle(curl);
    CURL* easy = handle.Easy;
    Transfer transfer{&sink, &stop};
    char error[CURL_ERROR_SIZE] = {};
    const QByteArray address = parsed.toEncoded();
    const bool https = parsed.scheme().toLower() == u"https"_s;

    curl.EasySetopt(easy, CURLOPT_URL, address.constData());
    // Limits the first request to the scheme that IsAllowed accepted, while redirects may only go
    // to https, even from a loopback http start.
    curl.EasySetopt(easy, CURLOPT_PROTOCOLS_STR, https ? "https" : "http");
    curl.EasySetopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl.EasySetopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl.EasySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl.EasySetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.EasySetopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl.EasySetopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl.EasySetopt(easy, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals, as it runs on a worker thread.
    curl.EasySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.EasySetopt(easy, CURLOPT_USERAGENT, "Quorvel-Updater");
    curl.EasySetopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    // No overall limit, for large packages on slow lines; a stalled one ends.
    curl.EasySetopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.EasySetopt(easy, CURLOPT_LOW_SPEED_TIME, 60L);
    curl.EasySetopt(easy, CURLOPT_ERRORBUFFER, error);
    curl.EasySetopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl.EasySetopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl.EasySetopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl.EasySetopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    curl.EasySetopt(easy, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode result = curl.EasyPerform(easy);
    if (result == CURLE_OK)
        return;
    // Checked first: a refusing sink ends libcurl with a write error that would otherwise read as
    // a plain failure.
    if (transfer.SinkEnded)
        Fail(u"The download of %1 was refused: it is larger than expected or could not be stored."_s.arg(url));
    if (result == CURLE_ABORTED_BY_CALLBACK)
        Fail(u"The download of %1 was stopped."_s.arg(url));
    // Prefers libcurl's detailed message from the error buffer, falling back to the generic text
    // for the code when the buffer stayed empty.
    Fail(u"The download of %1 failed: %2"_s.arg(url, QString::fromUtf8(error[0] ? error : curl.EasyStrerror(result))));
}

} // namespace Quorvel::Update
