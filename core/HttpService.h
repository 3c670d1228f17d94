#pragma once

#include "CancellationToken.h"
#include "HttpRequestModel.h"
#include "HttpResponseModel.h"

#include <QFuture>
#include <QString>

#include <chrono>
#include <memory>

namespace Quorvel::Core {

class HttpClient;

// Sends one request and records its outcome. The returned future never fails:
// every failure, a cancellation and the time-out end inside the record.
// Objects hold no state; all of them share one client, made by Prepare() or
// by the first send.
class HttpService {
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{100'000};

    HttpService() = default;

    // The URL unchanged when it begins with "http://" or "https://" (exactly),
    // otherwise with "https://" in front.
    static QString VerifyUrl(const QString& url);

    // Call on the UI thread (every send on the thread of the first one); the
    // record is filled, and the future completed, on that thread.
    QFuture<HttpResponseModel> SendRequestAsync(const HttpRequestModel& request, CancellationToken token);

    // Makes the shared client, whose own thread loads libcurl, so that the
    // first send finds it ready. Call on the UI thread, once the window has
    // shown; the first send does it otherwise.
    static void Prepare();

    // For tests only: a shorter time-out, and a certificate authority file
    // trusted instead of the system's store. Pass the defaults to undo them.
    static void SetTimeoutForTesting(std::chrono::milliseconds timeout);
    static void SetCaFileForTesting(const QString& path);

private:
    static std::unique_ptr<HttpClient> _client;
    static std::chrono::milliseconds _timeout;
    static QString _caFile;
};

} // namespace Quorvel::Core
