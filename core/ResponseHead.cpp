/*
 * Builds a response's status and header list from the lines libcurl hands over one at a time. Each
 * status line clears the headers and sets the code and reason, so an interim block's headers give
 * way to those of the next block. The first empty line after a final status sets _complete, and
 * every line after that is ignored.
 */
#include "ResponseHead.h"

#include <algorithm>

namespace Quorvel::Core {

namespace {

QByteArrayView Trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.chop(1);
    return text;
}

} // namespace

bool ResponseHead::Take(QByteArrayView line)
{
    if (_complete)
        return false;
    if (line.startsWith("HTTP/")) {
        _headers.clear();
        // "HTTP/1.1 200 OK": the reason is whatever follows the code.
        const QByteArrayView rest = line.sliced(std::min<qsizetype>(line.indexOf(' ') + 1, line.size()));
        // For "HTTP/1.1 200 OK\r\n", rest is "200 OK\r\n"; the space at 3 gives code 200 and the
        // reason "OK" once trimmed.
        const qsizetype space = rest.indexOf(' ');
        _statusCode = Trimmed(space < 0 ? rest : rest.first(space)).toInt();
        _statusText = space < 0 ? QString() : QString::fromUtf8(Trimmed(rest.sliced(space + 1)));
        return false;
    }
    const QByteArrayView content = Trimmed(line);
    // A status of 0, when no status line has come, also counts as final here.
    if (content.isEmpty()) {
        // The end of an interim 1xx block is not the end of the response's.
        _complete = _statusCode >= 200 || _statusCode < 100;
        return _complete;
    }
    // A folded line that comes before any header is read as a header line of its own.
    if ((line.front() == ' ' || line.front() == '\t') && !_headers.isEmpty()) {
        // A folded line continues the previous value.
        QByteArray& value = _headers.back().second;
        value += ' ';
        value += content;
        return false;
    }
    const qsizetype colon = content.indexOf(':');
    // A line with no colon, or with nothing before it, is dropped.
    if (colon > 0)
        _headers.append({Trimmed(content.first(colon)).toByteArray(), Trimmed(content.sliced(colon + 1)).toByteArray()});
    return false;
}

const QByteArray* ResponseHead::Find(QByteArrayView name) const
{
    for (const auto& [headerName, value] : _headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return &value;
    }
    return nullptr;
}

QList<std::pair<QString, QString>> ResponseHead::Headers() const
{
    QList<std::pair<QString, QString>> headers;
    headers.reserve(_headers.size());
    for (const auto& [name, value] : _headers)
        headers.append({QString::fromUtf8(name), QString::fromUtf8(value)});
    return headers;
}

} // namespace Quorvel::Core
