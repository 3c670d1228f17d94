#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

class QUrl;

namespace Quorvel::Update {

// Blocking transfers from the release feed over libcurl, for a worker
// thread: certificates verified, gzip and deflate decoded, redirects only to
// https. Only https addresses are accepted, and plain http on a loopback
// host. Failures throw std::runtime_error; raising stop ends a transfer.
class FeedDownloader {
public:
    // Receives the body piece by piece; returns false to end the transfer.
    using Sink = std::function<bool(QByteArrayView piece)>;

    static bool IsAllowed(const QUrl& url);

    // The whole body, when it has at most maxBytes.
    static QByteArray Fetch(const QString& url, std::int64_t maxBytes, const std::atomic<bool>& stop);
    // The body handed to sink as it arrives, never held whole.
    static void Stream(const QString& url, const Sink& sink, const std::atomic<bool>& stop);
};

} // namespace Quorvel::Update
