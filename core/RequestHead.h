#pragma once

#include "HttpClient.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace Quorvel::Core {

// The head of a request as the client hands it to libcurl, and what libcurl
// then puts on the wire first.
class RequestHead {
public:
    // The most that libcurl puts in the first piece of a request: its head
    // as sent, and the body when that is short enough to go with it.
    static constexpr std::int64_t MaxFirstPieceBytes = 1024 * 1024 - 1;

    struct FirstPiece {
        std::int64_t Bytes = 0;
        bool WithBody = false;
    };

    // The header lines for libcurl: "Name: value", "Name;" for an empty
    // value and "Name:" for a header of libcurl's own that is not to be sent.
    static QList<QByteArray> Lines(const HttpClient::Request& request);

    // The first piece of request on the wire, without a proxy. A URL still to
    // be parsed counts as written, which may be a little longer than sent.
    static FirstPiece FirstPieceOf(const HttpClient::Request& request);
};

} // namespace Quorvel::Core
