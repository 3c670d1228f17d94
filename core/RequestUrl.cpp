/*
 * Checks and rewrites request URLs byte by byte. EncodeTarget percent-escapes everything from the
 * path on and keeps existing escapes. Parse passes a URL through a libcurl URL handle and returns
 * its normalised form, throwing libcurl's error text on failure. IsPlain accepts only http and
 * https URLs whose host, port and target already have a simple form. The small helpers above it
 * check digits, numbers, hosts and targets for IsPlain.
 */
#include "RequestUrl.h"

#include "CurlLibrary.h"

#include <QString>

#include <stdexcept>

namespace Quorvel::Core {

namespace {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A decimal number from first to last without a leading zero.
bool IsNumber(QByteArrayView text, int first, int last)
{
    // More than five characters or a leading zero fails before any digit is read, so the value
    // stays within int: "080" fails, "0" and "65535" pass when the range allows them.
    if (text.isEmpty() || text.size() > 5 || (text.size() > 1 && text.front() == '0'))
        return false;
    int value = 0;
    for (const char c : text) {
        if (!IsDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    return value >= first && value <= last;
}

bool IsDottedQuad(QByteArrayView host)
{
    int parts = 0;
    for (qsizetype start = 0; start <= host.size(); ++parts) {
        qsizetype dot = host.indexOf('.', start);
        if (dot < 0)
            dot = host.size();
        if (!IsNumber(host.sliced(start, dot - start), 0, 255))
            return false;
        start = dot + 1;
    }
    return parts == 4;
}

bool IsPlainHost(QByteArrayView host)
{
    bool letter = false;
    for (const char c : host) {
        letter = letter || IsLetter(c);
        if (!IsLetter(c) && !IsDigit(c) && c != '-' && c != '.' && c != '_')
            return false;
    }
    // Names of digits and dots alone are read as IPv4 addresses in forms of
    // their own (octal, hex, fewer parts); only the plain form is certain.
    return !host.isEmpty() && (letter || IsDottedQuad(host));
}

// What EncodeTarget leaves in a target: visible ASCII outside " < > \ ^ ` { | },
// and % only as an escape.
bool IsPlainTarget(QByteArrayView target)
{
    for (qsizetype i = 0; i < target.size(); ++i) {
        const char c = target[i];
        if (c <= 0x20 || c >= 0x7F || QByteArrayView("\"<>\\^`{|}").contains(c))
            return false;
        // A percent sign counts as an escape only when two hex digits follow it inside the target,
        // so "%4" at the end fails.
        if (c == '%' && !(i + 2 < target.size() && IsHexDigit(target[i + 1]) && IsHexDigit(target[i + 2])))
            return false;
    }
    return true;
}

} // namespace

QByteArray RequestUrl::EncodeTarget(const QByteArray& url)
{
    const qsizetype schemeEnd = url.indexOf("://");
    qsizetype pathStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    while (pathStart < url.size() && !QByteArrayView("/?#").contains(url[pathStart]))
        ++pathStart;
    // Before the path only spaces are escaped. From the first / ? or # on, each byte is checked. A
    // space becomes "%20", byte 0xE9 becomes "%E9" and a lone "%zz" becomes "%25zz".
    QByteArray encoded = url.left(pathStart).replace(' ', "%20");
    encoded.reserve(encoded.size() + (url.size() - pathStart) * 3);
    for (qsizetype i = pathStart; i < url.size(); ++i) {
        const char c = url[i];
        const auto byte = static_cast<unsigned char>(c);
        const bool escape = c == '%' && i + 2 < url.size() && IsHexDigit(url[i + 1]) && IsHexDigit(url[i + 2]);
        if (byte <= 0x20 || byte >= 0x7F || (c == '%' && !escape) || QByteArrayView("\"<>\\^`{|}").contains(c)) {
            encoded += '%';
            encoded += QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        } else {
            encoded += c;
        }
    }
    return encoded;
}

QByteArray RequestUrl::Parse(const CurlLibrary& curl, const QByteArray& url)
{
    CURLU* handle = curl.Url();
    char* normalised = nullptr;
    CURLUcode code = curl.UrlSet(handle, CURLUPART_URL, url.constData(), 0);
    if (code == CURLUE_OK)
        code = curl.UrlGet(handle, CURLUPART_URL, &normalised, 0);
    // The text is copied before normalised is freed. Freeing and cleanup also run on the failure
    // path, before the throw.
    const QByteArray result = code == CURLUE_OK ? QByteArray(normalised) : QByteArray();
    curl.Free(normalised);
    curl.UrlCleanup(handle);
    if (code != CURLUE_OK)
        throw std::runtime_error(curl.UrlStrerror(code));
    return result;
}

bool RequestUrl::IsPlain(QByteArrayView url)
{
    // Far below libcurl's own limit on the length of a URL.
    constexpr qsizetype MaxLength = 65'536;
    if (url.size() > MaxLength)
        return false;
    QByteArrayView rest;
    if (url.startsWith("http://"))
        rest = url.sliced(7);
    else if (url.startsWith("https://"))
        rest = url.sliced(8);
    else
        return false;
    qsizetype authorityEnd = 0;
    while (authorityEnd < rest.size() && !QByteArrayView("/?#").contains(rest[authorityEnd]))
        ++authorityEnd;
    const QByteArrayView authority = rest.first(authorityEnd);
    const qsizetype colon = authority.indexOf(':');
    // A port must be 1 to 65535 with no leading zero. Credentials with a colon fail here, and any
    // '@' or bracketed address fails in IsPlainHost, so such URLs are never plain.
    if (colon >= 0 && !IsNumber(authority.sliced(colon + 1), 1, 65'535))
        return false;
    return IsPlainHost(colon < 0 ? authority : authority.first(colon)) && IsPlainTarget(rest.sliced(authorityEnd));
}

} // namespace Quorvel::Core
