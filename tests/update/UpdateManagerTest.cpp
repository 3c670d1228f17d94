/*
 * Tests UpdateManager's feed check and download against a local HTTP server serving a feed folder
 * filled by the release tool. Each test gets a fresh fixture, a server that answers /releases/NAME
 * from the feed folder, and a locator for a fake 1.0.0 install. Manager builds a new UpdateManager
 * over that feed for each call. Helpers wait for the returned QFuture while processing events,
 * then read its result or the message of the exception it carries.
 */
#include "UpdateManager.h"

#include "PendingRelease.h"
#include "ReleaseFeed.h"
#include "ReleaseFixture.h"

#include "../support/FileBytes.h"
#include "../support/QtPrinters.h"
#include "../support/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Qt::StringLiterals;
using namespace Quorvel::Update;

namespace {

template <typename T>
bool Finishes(const QFuture<T>& future)
{
    // Polls with QTest::qWaitFor, which processes events between checks, for up to 30 s. Returns
    // false on timeout.
    return QTest::qWaitFor([&future] { return future.isFinished(); }, 30000);
}

// The future's failure message, or "none".
template <typename T>
std::string FailureOf(QFuture<T> future)
{
    EXPECT_TRUE(Finishes(future));
    try {
        // waitForFinished rethrows the exception stored in a failed future, and that exception's
        // message is what the tests compare.
        future.waitForFinished();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "none";
}

std::optional<UpdateInfo> ResultOf(QFuture<std::optional<UpdateInfo>> future)
{
    EXPECT_TRUE(Finishes(future));
    // For a failed future, result() rethrows its exception, so a check that should succeed but
    // fails shows up as an uncaught exception.
    return future.result();
}

quint16 ClosedPort()
{
    // The server is destroyed on return, so the port it had is no longer listening when a test
    // connects to it.
    TestHttpServer server;
    return server.Port();
}

class UpdateManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(_fixture.Path(u"program"_s));
        // A 5000-byte file stands in for the program, giving each published package real content
        // to hash and sign.
        WriteBytes(_fixture.Path(u"program/quorvel"_s), QByteArray(5000, 'q'));
        ReleaseFixture::ServeFolder(_server, Feed());
    }

    QString Feed() const { return _fixture.Path(u"feed"_s); }
    QString FeedUrl() const { return _server.Url(u"/releases"_s); }
    ReleaseEntry Publish(const QString& version) const { return _fixture.Release(_fixture.Path(u"program"_s), version, Feed()); }
    // A new manager for each call, so no state carries over from one check or download to the
    // next.
    UpdateManager Manager() const { return UpdateManager(UpdateManager::CreateSimpleSource(FeedUrl()), _locator); }
    // Lists files only, so the test sees the download and pending.json but no folders.
    QStringList Packages() const { return QDir(_locator.PackagesDirectory).entryList(QDir::Files); }

    ReleaseFixture _fixture;
    TestHttpServer _server;
    // Declared after _fixture, so the fixture, and with it its temporary folder, exists when the
    // fake install is made.
    VelopackLocator _locator = _fixture.FakeInstall(u"1.0.0"_s, u"install"_s);
};

TEST_F(UpdateManagerTest, CreateSimpleSourceTakesOnlyHttpsOrLoopbackAddresses)
{
    // Refused: blank or whitespace-only text, no scheme, ftp, plain http to a host that is not
    // loopback, and https with no host.
    for (const QString& address : {u""_s, u"   "_s, u"\t\n"_s, u"releases"_s, u"ftp://example.com/releases"_s,
                                   u"http://example.com/releases"_s, u"http://10.0.0.1/releases"_s, u"https:///releases"_s}) {
        EXPECT_THROW(UpdateManager::CreateSimpleSource(address), std::runtime_error) << address.toStdString();
    }
    for (const auto& [address, kept] : std::initializer_list<std::pair<QString, QString>>{
             {u" https://example.com/releases/ "_s, u"https://example.com/releases"_s},
             {u"http://127.0.0.1:8080/releases"_s, u"http://127.0.0.1:8080/releases"_s},
             {u"http://[::1]:8080/releases"_s, u"http://[::1]:8080/releases"_s},
             {u"http://localhost/releases"_s, u"http://localhost/releases"_s},
         }) {
        EXPECT_EQ(UpdateManager::CreateSimpleSource(address).FeedUrl, kept);
    }
}

TEST_F(UpdateManagerTest, ACopyThatIsNotInstalledFailsWithoutAsking)
{
    Publish(u"2.0.0"_s);
    UpdateManager manager(UpdateManager::CreateSimpleSource(FeedUrl()), std::nullopt);
    EXPECT_EQ(FailureOf(manager.CheckForUpdatesAsync()), "This copy of the program was not installed through the updater.");
    // The failure comes before any request, so the server has received nothing.
    EXPECT_TRUE(_server.Requests().isEmpty());
}

TEST_F(UpdateManagerTest, OnlyAReleaseNewerThanTheRunningOneIsOffered)
{
    // The running version is 1.0.0. An equal, older or pre-release-of-1.0.0 feed offers nothing.
    // Among several, the highest newer one wins whatever the listed order. beta.10 beats beta.2 by
    // numeric comparison.
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{u"1.0.0"_s}, QString()},
        {{u"0.9.0"_s}, QString()},
        {{u"1.0.0-rc.1"_s}, QString()},
        {{u"0.9.0"_s, u"1.1.0"_s, u"1.0.1"_s}, u"1.1.0"_s},
        {{u"1.0.1-beta.2"_s, u"1.0.1-beta.10"_s}, u"1.0.1-beta.10"_s},
    };
    for (const auto& [versions, expected] : cases) {
        // The feed is emptied each round, so releases from an earlier case cannot be offered in
        // this one.
        QDir(Feed()).removeRecursively();
        for (const QString& version : versions)
            Publish(version);
        const std::optional<UpdateInfo> info = ResultOf(Manager().CheckForUpdatesAsync());
        EXPECT_EQ(info ? info->TargetFullRelease.Version.Text() : QString(), expected) << versions.join(u' ').toStdString();
    }
    // The first request fetched releases.json directly under the feed URL.
    EXPECT_EQ(_server.Requests().value(0).split('\n').value(0), "GET /releases/releases.json HTTP/1.1\r");
}

TEST_F(UpdateManagerTest, ADownloadLeftUnfinishedByACrashIsRemovedAtTheNextCheck)
{
    Publish(u"1.0.0"_s);
    QDir().mkpath(_locator.PackagesDirectory);
    // A ".partial" leftover is removed at the next check. A finished package with no ".partial"
    // suffix stays, even though the feed, which holds only 1.0.0, offers no update.
    WriteBytes(_locator.PackagesDirectory + u"/quorvel-1.5.0.zip.partial"_s, QByteArray(1000, 'p'));
    WriteBytes(_locator.PackagesDirectory + u"/quorvel-2.0.0.zip"_s, "kept until checked");
    EXPECT_FALSE(ResultOf(Manager().CheckForUpdatesAsync()));
    EXPECT_EQ(Packages(), QStringList({u"quorvel-2.0.0.zip"_s}));
}

TEST_F(UpdateManagerTest, FeedAndNetworkErrorsFailTheCheck)
{
    const ReleaseEntry entry = Publish(u"2.0.0"_s);
    // with() changes one field of a valid, signed entry, so each body below fails for exactly one
    // reason.
    QJsonObject good = entry.ToJson();
    const auto with = [&good](const QString& key, const QJsonValue& value) {
        QJsonObject changed = good;
        changed.insert(key, value);
        return QJsonDocument(QJsonObject{{u"releases"_s, QJsonArray{changed}}}).toJson();
    };
    const std::vector<std::pair<QByteArray, std::string>> bodies = {
        {"not json", "releases.json is not JSON"},
        {"{}", "releases.json has no list \"releases\"."},
        {R"({"releases": {}})", "releases.json has no list \"releases\"."},
        {R"({"releases": [1]})", "releases.json lists a release that is no object."},
        {with(u"version"_s, u"2.0"_s), "\"2.0\" is not a release version."},
        {with(u"file"_s, u"../quorvel-2.0.0.zip"_s), "\"../quorvel-2.0.0.zip\" is not a plain package file name."},
        {with(u"size"_s, -1), "The release entry's size is not a positive whole number."},
        {with(u"sha256"_s, QString::fromLatin1(entry.Sha256.toUpper())), "The release entry's SHA-256 is not 64 lower-case hexadecimal digits."},
        {with(u"signature"_s, u"c2hvcnQ="_s), "The release entry's signature is not a Base64 Ed25519 signature."},
    };
    for (const auto& [body, message] : bodies) {
        // starts_with lets the failure carry more detail after the expected text.
        _server.Respond("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        const std::string failure = FailureOf(Manager().CheckForUpdatesAsync());
        EXPECT_TRUE(failure.starts_with(message)) << failure;
    }

    _server.Respond("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    // The HTTP status appears in the failure message.
    EXPECT_NE(FailureOf(Manager().CheckForUpdatesAsync()).find("404"), std::string::npos);

    UpdateManager unreachable(UpdateManager::CreateSimpleSource(u"http://127.0.0.1:%1/releases"_s.arg(ClosedPort())), _locator);
    // A refused connection fails the check instead of hanging until the timeout.
    EXPECT_NE(FailureOf(unreachable.CheckForUpdatesAsync()).find("Couldn't connect to server"), std::string::npos);
}

TEST_F(UpdateManagerTest, AnHttpsFeedWithACertificateThatIsNotTrustedFails)
{
    // The server uses a certificate from the test fixtures, which the test expects the client not
    // to trust. The check must fail with a message about the certificate.
    TestHttpServer https(QStringLiteral(QUORVEL_TEST_FIXTURES "/TestServer.pem"), QStringLiteral(QUORVEL_TEST_FIXTURES "/TestServer.key"));
    ReleaseFixture::ServeFolder(https, Feed());
    Publish(u"2.0.0"_s);
    UpdateManager manager(UpdateManager::CreateSimpleSource(https.Url(u"/releases"_s)), _locator);
    const std::string failure = FailureOf(manager.CheckForUpdatesAsync());
    EXPECT_NE(failure.find("certificate"), std::string::npos) << failure;
}

TEST_F(UpdateManagerTest, ADownloadIsDecodedCheckedAndNotedAsPending)
{
    const ReleaseEntry entry = Publish(u"2.0.0"_s);
    const QByteArray package = ReadBytes(Feed() + u'/' + entry.FileName);
    // Served deflate-encoded: the download decodes it.
    const QByteArray deflated = qCompress(package).mid(4);
    _server.RespondWith([&](const QByteArray& request) -> QByteArray {
        if (!request.startsWith("GET /releases/quorvel-2.0.0.zip "))
            return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        return "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: " + QByteArray::number(deflated.size()) + "\r\n\r\n" + deflated;
    });
    const std::string failure = FailureOf(Manager().DownloadUpdatesAsync(UpdateInfo{entry}));
    ASSERT_EQ(failure, "none");
    // The download advertises both encodings in Accept-Encoding.
    EXPECT_TRUE(_server.Requests().value(0).contains("\r\nAccept-Encoding: gzip, deflate\r\n"));
    EXPECT_EQ(Packages(), QStringList({u"pending.json"_s, u"quorvel-2.0.0.zip"_s}));
    // The stored package is the decoded bytes, byte-for-byte equal to what the release tool wrote.
    EXPECT_TRUE(ReadBytes(_locator.PackagesDirectory + u"/quorvel-2.0.0.zip"_s) == package);
    const std::optional<ReleaseEntry> pending = PendingRelease::Read(_locator.PackagesDirectory);
    ASSERT_TRUE(pending);
    // pending.json records the same entry that was offered, so a later start can check the package
    // against it.
    EXPECT_EQ(pending->ToJson(), entry.ToJson());
}

TEST_F(UpdateManagerTest, APackageThatDoesNotMatchItsSignedEntryIsNotKept)
{
    const ReleaseEntry entry = Publish(u"2.0.0"_s);
    const QByteArray package = ReadBytes(Feed() + u'/' + entry.FileName);
    QByteArray flipped = package;
    // Flips the lowest bit of byte 100. Size is unchanged, so only the SHA-256 check can catch it.
    flipped[100] = static_cast<char>(flipped[100] ^ 1);
    // Package, size, hash and signature stay the same and only the version changes to 3.0.0, so
    // the signature over the entry no longer matches.
    ReleaseEntry relabelled = entry;
    relabelled.Version = *SemanticVersion::Parse(u"3.0.0"_s);

    // The cases are: one byte short, caught as a size mismatch (n-1 bytes); one byte long, caught
    // as too large; one bit altered, caught by the hash; and a relabelled entry, caught by the
    // signature.
    const std::vector<std::tuple<std::string, QByteArray, ReleaseEntry, std::string>> cases = {
        {"short", package.chopped(1), entry, "has " + std::to_string(package.size() - 1) + " bytes, not"},
        {"long", package + 'x', entry, "is larger than expected"},
        {"altered", flipped, entry, "The SHA-256 of the package quorvel-2.0.0.zip does not match"},
        {"relabelled", package, relabelled, "The signature of release 3.0.0 is not valid."},
    };
    for (const auto& [name, served, offered, message] : cases) {
        _server.Respond("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(served.size()) + "\r\n\r\n" + served);
        const std::string failure = FailureOf(Manager().DownloadUpdatesAsync(UpdateInfo{offered}));
        EXPECT_NE(failure.find(message), std::string::npos) << name << ": " << failure;
        // After every failure the packages folder is empty: neither the package nor a ".partial"
        // file is kept.
        EXPECT_TRUE(Packages().isEmpty()) << name << ": " << Packages().join(u' ').toStdString();
    }

    _server.Respond("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(package.size()) + "\r\n\r\n" + package);
    VelopackLocator otherKey = _locator;
    // The same correct package and entry, checked against a key that signed nothing here, must
    // fail on the signature.
    otherKey.PublicKey = ReleaseFixture::OtherPublicKey();
    UpdateManager manager(UpdateManager::CreateSimpleSource(FeedUrl()), otherKey);
    EXPECT_EQ(FailureOf(manager.DownloadUpdatesAsync(UpdateInfo{entry})), "The signature of release 2.0.0 is not valid.");
    EXPECT_TRUE(Packages().isEmpty());
}

} // namespace
