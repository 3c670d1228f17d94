#pragma once

#include "UpdateInfo.h"
#include "VelopackLocator.h"

#include <QFuture>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace Quorvel::Update {

// A release feed: a plain web folder holding releases.json and the packages.
struct SimpleWebSource {
    QString FeedUrl;
};

// Checks the feed for a release newer than the running one and downloads it
// into the install's packages folder. The network and file work runs on a
// worker thread; the futures complete there, so callers continue with
// .then(context, ...). Failures arrive as exceptions in the futures.
class UpdateManager {
public:
    static constexpr std::int64_t MaxFeedBytes = 1024 * 1024;

    // Throws std::runtime_error for an empty or blank address, and for one
    // that is not https (plain http only on a loopback host).
    static SimpleWebSource CreateSimpleSource(const QString& feedUrl);

    // For the running program, as the start hook located it.
    explicit UpdateManager(SimpleWebSource source);
    UpdateManager(SimpleWebSource source, std::optional<VelopackLocator> locator);

    // The newest release when it is newer than the running one, else none.
    // Fails when this copy is not installed and on feed or network errors.
    // First removes what a run that ended during a download left behind.
    QFuture<std::optional<UpdateInfo>> CheckForUpdatesAsync();

    // Stores the release's package in the packages folder, under its own name
    // only once its signature, size and SHA-256 match, and notes it as
    // pending for the start hook.
    QFuture<void> DownloadUpdatesAsync(const UpdateInfo& info);

    const std::optional<VelopackLocator>& Locator() const { return _locator; }

private:
    const VelopackLocator& Installed() const;

    SimpleWebSource _source;
    std::optional<VelopackLocator> _locator;
    // Raised when the application quits, so no transfer holds up the exit.
    std::shared_ptr<std::atomic<bool>> _stop;
};

} // namespace Quorvel::Update
