#pragma once

#include "HttpClient.h"

#include <QByteArray>

#include <optional>

namespace Quorvel::Core {

class CurlLibrary;

// The rules for following a redirect. The client follows redirects itself,
// hop by hop, rather than leaving them to libcurl, for what libcurl cannot be
// told: never from https down to http anywhere in the chain, credentials
// dropped when the host changes, and each hop getting only what is left of
// the send's time-out.
class HttpRedirect {
public:
    static constexpr int MaxInARow = 50;

    static bool IsRedirect(int status);

    // The absolute target of location, a redirect from url, or nothing when
    // it may not be followed: only http and https, and never from https down
    // to http.
    static std::optional<QByteArray> Target(const CurlLibrary& curl, const QByteArray& url, const QByteArray& location);

    // Makes request the next hop's, the way browsers do: 303, and 301 or 302
    // after a POST, continue with a GET without a body; credentials
    // (Authorization, Cookie) stay with the host they were meant for.
    static void Follow(const CurlLibrary& curl, HttpClient::Request& request, int status, const QByteArray& target);
};

} // namespace Quorvel::Core
