#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace Quorvel::Core {

class CurlLibrary;

// The URL of a request on its way to libcurl.
class RequestUrl {
public:
    // Percent-encodes, after the authority, what may not stand in a request
    // target: controls, spaces, non-ASCII bytes, " < > \ ^ ` { | } and a % that
    // starts no escape. An escape already written stays as it is, so nothing
    // is encoded twice. In the authority only spaces are escaped, which the
    // URL parser then refuses as a bad host name.
    static QByteArray EncodeTarget(const QByteArray& url);

    // The URL as libcurl's parser writes it back; throws std::runtime_error
    // with the parser's message when it refuses it.
    static QByteArray Parse(const CurlLibrary& curl, const QByteArray& url);

    // Whether the parser is sure to take the encoded url: http or https, a
    // host name of letters, digits, '-', '.' and '_' or a dotted IPv4
    // address, a port from 1 to 65535 if any, then a target as EncodeTarget
    // leaves it. Such a URL can wait to be parsed until libcurl has loaded.
    static bool IsPlain(QByteArrayView url);
};

} // namespace Quorvel::Core
