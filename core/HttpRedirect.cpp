/*
 * Resolves and vets redirect targets and rewrites a request for its next hop, using libcurl's URL
 * API. Each function creates its URL handles and cleans them up before returning. URL parts are
 * compared in lower case.
 */
#include "HttpRedirect.h"

#include "CurlLibrary.h"

namespace Quorvel::Core {

namespace {

QByteArray Part(const CurlLibrary& curl, CURLU* url, CURLUPart which, unsigned flags)
{
    char* text = nullptr;
    QByteArray value;
    // A part that cannot be read comes back empty; lower-casing makes "Example.COM" equal
    // "example.com".
    if (curl.UrlGet(url, which, &text, flags) == CURLUE_OK)
        value = QByteArray(text).toLower();
    curl.Free(text);
    return value;
}

bool SameHost(const CurlLibrary& curl, CURLU* a, CURLU* b)
{
    return Part(curl, a, CURLUPART_HOST, CURLU_DEFAULT_PORT) == Part(curl, b, CURLUPART_HOST, CURLU_DEFAULT_PORT)
        && Part(curl, a, CURLUPART_PORT, CURLU_DEFAULT_PORT) == Part(curl, b, CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

} // namespace

bool HttpRedirect::IsRedirect(int status)
{
    // 304 and 305 are not followed.
    return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<QByteArray> HttpRedirect::Target(const CurlLibrary& curl, const QByteArray& url, const QByteArray& location)
{
    std::optional<QByteArray> target;
    CURLU* base = curl.Url();
    CURLU* next = curl.Url();
    char* text = nullptr;
    if (curl.UrlSet(base, CURLUPART_URL, url.constData(), 0) == CURLUE_OK
        && curl.UrlSet(next, CURLUPART_URL, url.constData(), 0) == CURLUE_OK
        && curl.UrlSet(next, CURLUPART_URL, location.constData(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) == CURLUE_OK
        && curl.UrlGet(next, CURLUPART_URL, &text, 0) == CURLUE_OK) {
        const QByteArray from = Part(curl, base, CURLUPART_SCHEME, 0);
        const QByteArray to = Part(curl, next, CURLUPART_SCHEME, 0);
        // Example: https to http yields nothing, http to https is allowed, and an ftp target is
        // refused.
        if ((to == "http" || to == "https") && !(from == "https" && to == "http"))
            target = QByteArray(text);
    }
    curl.Free(text);
    curl.UrlCleanup(next);
    curl.UrlCleanup(base);
    return target;
}

void HttpRedirect::Follow(const CurlLibrary& curl, HttpClient::Request& request, int status, const QByteArray& target)
{
    // A PUT or DELETE answered with 302 or 307 keeps its method and body.
    const bool toGet = (status == 303 && request.Method != "GET" && request.Method != "HEAD")
        || ((status == 300 || status == 301 || status == 302) && request.Method == "POST");
    if (toGet) {
        request.Method = "GET";
        request.Body.reset();
    }
    CURLU* from = curl.Url();
    CURLU* to = curl.Url();
    curl.UrlSet(from, CURLUPART_URL, request.Url.constData(), 0);
    curl.UrlSet(to, CURLUPART_URL, target.constData(), 0);
    if (!SameHost(curl, from, to)) {
        request.Headers.removeIf([](const HttpClient::Header& header) {
            return header.Name.compare("Authorization", Qt::CaseInsensitive) == 0
                || header.Name.compare("Cookie", Qt::CaseInsensitive) == 0;
        });
    }
    curl.UrlCleanup(to);
    curl.UrlCleanup(from);
    request.Url = target;
}

} // namespace Quorvel::Core
