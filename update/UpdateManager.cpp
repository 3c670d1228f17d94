/*
 * Finds and fetches newer releases from a web feed. CheckForUpdatesAsync reads the feed's
 * releases.json on a worker thread and picks the newest release above the running version.
 * DownloadUpdatesAsync then stores that release's package, checked, in the install's packages
 * folder and notes it as pending for the start hook. Both use a stop flag that is raised when the
 * application quits. Failures found before any work starts come back as already failed futures.
 */
#include "UpdateManager.h"

#include "Fail.h"
#include "FeedDownloader.h"
#include "PackageCheck.h"
#include "PendingRelease.h"
#include "ReleaseFeed.h"
#include "RunInBackground.h"
#include "TextFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QUrl>

#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace Quorvel::Update {

namespace {

// Builds a future that has already finished with the message as std::runtime_error, the same way
// background failures arrive.
template <typename T>
QFuture<T> Failed(const QString& message)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(std::make_exception_ptr(std::runtime_error(message.toStdString())));
    promise.finish();
    return future;
}

void Download(const QString& url, const QString& target, const ReleaseEntry& entry, const std::atomic<bool>& stop)
{
    // Writing goes to a ".partial" file beside the target, so a file under the package's own name
    // appears only after its size and hash were checked.
    const QString partial = target + u".partial"_s;
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Fail(u"Cannot write %1: %2"_s.arg(partial, file.errorString()));
    try {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        std::int64_t size = 0;
        FeedDownloader::Stream(
            url,
            [&](QByteArrayView piece) {
                size += piece.size();
                // The running total is compared with the listed size before each write, so a
                // transfer longer than listed is refused at its first excess piece, before that
                // piece is stored.
                if (size > entry.Size || file.write(piece.data(), piece.size()) != piece.size())
                    return false;
                hash.addData(piece);
                return true;
            },
            stop);
        if (!file.flush())
            Fail(u"Cannot write %1: %2"_s.arg(partial, file.errorString()));
        file.close();
        PackageCheck::VerifyContent(entry, size, hash.result().toHex());
        // Replaces a stale copy in one step.
        Core::TextFile::Commit(partial, target);
    } catch (...) {
        // Any failure in the transfer or in the checks removes the partial file and then rethrows.
        file.remove();
        throw;
    }
}

} // namespace

SimpleWebSource UpdateManager::CreateSimpleSource(const QString& feedUrl)
{
    const QString trimmed = feedUrl.trimmed();
    if (trimmed.isEmpty())
        Fail(u"The update feed address is empty."_s);
    if (!FeedDownloader::IsAllowed(QUrl(trimmed, QUrl::StrictMode)))
        Fail(u"The update feed address %1 is no https address."_s.arg(trimmed));
    QString url = trimmed;
    // Trailing slashes are dropped so that appending "/releases.json", or "/" and a file name,
    // gives exactly one slash: an address ending in "feed//" ends in "feed".
    while (url.endsWith(u'/'))
        url.chop(1);
    return SimpleWebSource{url};
}

UpdateManager::UpdateManager(SimpleWebSource source)
    : UpdateManager(std::move(source), VelopackLocator::Current())
{
}

UpdateManager::UpdateManager(SimpleWebSource source, std::optional<VelopackLocator> locator)
    : _source(std::move(source))
    , _locator(std::move(locator))
    , _stop(std::make_shared<std::atomic<bool>>(false))
{
    // Without an application object no quit signal raises the flag. The lambda holds its own share
    // of the flag, so raising it stays valid after this manager is gone.
    if (QCoreApplication* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, application, [stop = _stop] { *stop = true; });
}

const VelopackLocator& UpdateManager::Installed() const
{
    if (!_locator)
        Fail(u"This copy of the program was not installed through the updater."_s);
    return *_locator;
}

QFuture<std::optional<UpdateInfo>> UpdateManager::CheckForUpdatesAsync()
{
    try {
        const SemanticVersion running = Installed().CurrentVersion;
        // The task works on copies of the address, the version and the packages path, not on this
        // manager.
        return RunInBackground<std::optional<UpdateInfo>>([url = QString(_source.FeedUrl + u"/releases.json"_s), running,
                                                           packages = Installed().PackagesDirectory, stop = _stop] {
            PendingRelease::RemoveUnfinishedDownloads(packages);
            // Only newer than the running version: never a downgrade.
            const std::optional<ReleaseEntry> newest =
                ReleaseFeed::Newest(ReleaseFeed::Parse(FeedDownloader::Fetch(url, MaxFeedBytes, *stop)), running);
            return newest ? std::optional<UpdateInfo>(UpdateInfo{*newest}) : std::nullopt;
        });
    } catch (const std::runtime_error& error) {
        return Failed<std::optional<UpdateInfo>>(QString::fromUtf8(error.what()));
    }
}

QFuture<void> UpdateManager::DownloadUpdatesAsync(const UpdateInfo& info)
{
    try {
        const VelopackLocator& locator = Installed();
        const ReleaseEntry entry = info.TargetFullRelease;
        // The file name is percent-encoded so that spaces or reserved characters stay inside one
        // path segment.
        const QString url = _source.FeedUrl + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(entry.FileName));
        return RunInBackground<void>([url, entry, locator, stop = _stop] {
            // A release without a valid signature is not even fetched.
            PackageCheck::VerifySignature(entry, locator.PublicKey);
            if (!QDir().mkpath(locator.PackagesDirectory))
                Fail(u"Cannot create %1."_s.arg(locator.PackagesDirectory));
            const QString target = locator.PackagesDirectory + u'/' + entry.FileName;
            bool kept = false;
            // A package left by an earlier run is kept when it verifies; otherwise it is removed
            // and fetched again.
            if (QFile::exists(target)) {
                // Downloaded before, by a run that could not apply it.
                try {
                    PackageCheck::VerifyFile(target, entry, locator.PublicKey);
                    kept = true;
                } catch (const std::runtime_error&) {
                    QFile::remove(target);
                }
            }
            if (!kept)
                Download(url, target, entry, *stop);
            // The pending note is written only once a verified package is in place.
            PendingRelease::Write(locator.PackagesDirectory, entry);
        });
    } catch (const std::runtime_error& error) {
        return Failed<void>(QString::fromUtf8(error.what()));
    }
}

} // namespace Quorvel::Update
