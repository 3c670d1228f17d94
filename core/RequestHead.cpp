#include "RequestHead.h"

#include <algorithm>

namespace Quorvel::Core {

namespace {

bool HasHeader(const HttpClient::Request& request, QByteArrayView name)
{
    return std::any_of(request.Headers.cbegin(), request.Headers.cend(),
                       [name](const HttpClient::Header& header) { return header.Name.compare(name, Qt::CaseInsensitive) == 0; });
}

} // namespace

QList<QByteArray> RequestHead::Lines(const HttpClient::Request& request)
{
    QList<QByteArray> lines;
    for (const HttpClient::Header& header : request.Headers) {
        // "Name;" is how libcurl sends a header with an empty value; it would
        // drop one of white space alone, which the server trims to empty
        // anyway. Values hold no line breaks.
        const bool blank = std::all_of(header.Value.cbegin(), header.Value.cend(), [](char c) { return c == ' ' || c == '\t'; });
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

RequestHead::FirstPiece RequestHead::FirstPieceOf(const HttpClient::Request& request)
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
    for (const QByteArray& line : Lines(request)) {
        if (!line.endsWith(':'))
            piece.Bytes += line.size() + 2;
    }
    if (request.Body) {
        piece.Bytes += qsizetype(sizeof("Content-Length: \r\n")) - 1 + QByteArray::number(request.Body->size()).size();
        // libcurl sends a body under 64 KiB with the head, unless it is to
        // wait for a 100 Continue first.
        const bool waits = std::any_of(request.Headers.cbegin(), request.Headers.cend(), [](const HttpClient::Header& header) {
            return header.Name.compare("Expect", Qt::CaseInsensitive) == 0 && header.Value.toLower().contains("100-continue");
        });
        piece.WithBody = request.Body->size() < 64 * 1024 && !waits;
        if (piece.WithBody)
            piece.Bytes += request.Body->size();
    }
    piece.Bytes += 2;
    return piece;
}

} // namespace Quorvel::Core
