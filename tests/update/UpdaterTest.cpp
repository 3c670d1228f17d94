/*
 * End-to-end tests of the updater with a real installed test program. SetUp installs 1.0.0 of the
 * test app, releases 1.0.0 and 2.0.0 into the feed and serves that folder. Each test runs the
 * installed program through the current link, then reads the lines the programs noted and the
 * updater's log. The tests wait for the last line of each, because the updater and any restarted
 * program outlive Run. PutPending stages a package and pending.json as a finished download would.
 */
#include "PendingRelease.h"
#include "RawArchive.h"
#include "ReleaseFeed.h"
#include "ReleaseFixture.h"
#include "ReleaseSigner.h"

#include "../support/FileBytes.h"
#include "../support/QtPrinters.h"
#include "../support/TestHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace Quorvel::Update;

namespace {

const QString App = ReleaseFixture::TestApp;

// A small program that links the update layer, installed at version 1.0.0 by
// the updater's install command, with version 2.0.0 of it released beside.
class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // _release is the entry for 2.0.0, the release the tests expect the install to move to.
        _release = _fixture.InstallTestApp();
        _root = _fixture.InstallFolder();
        ReleaseFixture::ServeFolder(_server, Feed());
    }

    QString Feed() const { return _fixture.FeedFolder(); }
    QString Packages() const { return _root + u"/packages"_s; }
    // current is a link, and its target names the version now in use.
    QString Current() const { return QFileInfo(_root + u"/current"_s).symLinkTarget(); }
    QString Output() const { return _fixture.Output(); }
    QString Log() const { return QString::fromUtf8(ReadBytes(_root + u"/updater.log"_s)); }

    int Run(const QString& feedUrl, const QByteArray& restartMark = {}, const QStringList& arguments = {})
    {
        // Running through current means whichever version is current at that moment is the one
        // that starts.
        return _fixture.Run(_root + u"/current/"_s + App, feedUrl, restartMark, arguments);
    }

    bool OutputEndsWith(const QString& line) const { return _fixture.OutputEndsWith(line); }

    bool LogEndsWith(const QString& line) const
    {
        // The updater writes its log after the program hands over, so this polls for up to 60 s.
        return QTest::qWaitFor([&] { return Log().endsWith(line + u'\n'); }, 60000);
    }

    void PutPending(const ReleaseEntry& entry, const QString& from)
    {
        // ASSERT returns from this helper on a failed copy, so pending.json is never written for a
        // package that is not there.
        ASSERT_TRUE(QFile::copy(from + u'/' + entry.FileName, Packages() + u'/' + entry.FileName));
        PendingRelease::Write(Packages(), entry);
    }

    ReleaseFixture _fixture;
    TestHttpServer _server;
    QString _root;
    std::optional<ReleaseEntry> _release;
};

TEST_F(UpdaterTest, AnInstalledProgramFindsDownloadsAndAppliesTheNewerReleaseThenRunsIt)
{
    // Run returns when the first process, 1.0.0, exits with 0 after handing over. The restarted
    // 2.0.0 carries the restart mark "applied" and then finds itself up to date.
    EXPECT_EQ(Run(_server.Url(u"/releases"_s)), 0);
    ASSERT_TRUE(OutputEndsWith(u"2.0.0 up to date"_s)) << Output().toStdString();
    EXPECT_EQ(Output(), u"1.0.0 started\n1.0.0 handed over\n2.0.0 started applied\n2.0.0 up to date\n"_s);
    ASSERT_TRUE(LogEndsWith(u"Done."_s)) << Log().toStdString();
    EXPECT_TRUE(Log().contains(u"Switched from 1.0.0 to 2.0.0."_s)) << Log().toStdString();
    EXPECT_EQ(Current(), _root + u"/2.0.0"_s);
    // The previous version stays; the download is gone.
    EXPECT_TRUE(QFileInfo::exists(_root + u"/1.0.0/"_s + App));
    // Only files are listed: the downloaded package and pending.json are gone after the switch.
    EXPECT_EQ(QDir(Packages()).entryList(QDir::Files), QStringList());
}

TEST_F(UpdaterTest, TheUpdaterKeepsAVersionThatAProgramStillRunsFrom)
{
    // Versions older than the previous one go, but not one that a program
    // still runs from: a window of it that was never closed, say.
    for (const QString& version : {u"0.4.0"_s, u"0.5.0"_s}) {
        // 0.4.0 and 0.5.0 are older than the previous version, 1.0.0, so both would be removed
        // unless in use. A copy of sleep inside 0.5.0 keeps that folder in use.
        QDir().mkpath(_root + u'/' + version);
        ASSERT_TRUE(QFile::copy(u"/bin/sleep"_s, _root + u'/' + version + u"/sleeper"_s));
    }
    QProcess running;
    running.start(_root + u"/0.5.0/sleeper"_s, {u"60"_s});
    ASSERT_TRUE(running.waitForStarted(10000));

    EXPECT_EQ(Run(_server.Url(u"/releases"_s)), 0);
    ASSERT_TRUE(OutputEndsWith(u"2.0.0 up to date"_s)) << Output().toStdString();
    ASSERT_TRUE(LogEndsWith(u"Done."_s)) << Log().toStdString();
    EXPECT_EQ(Current(), _root + u"/2.0.0"_s);
    // NoSymLinks leaves out the current link. 0.4.0 is gone, while 0.5.0, with its running
    // program, stays.
    EXPECT_EQ(QDir(_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks),
              QStringList({u"0.5.0"_s, u"1.0.0"_s, u"2.0.0"_s, u"packages"_s}));
    EXPECT_EQ(running.state(), QProcess::Running);
    running.kill();
    running.waitForFinished();
}

TEST_F(UpdaterTest, TheStartHookHandsAVerifiedPendingDownloadToTheUpdater)
{
    PutPending(*_release, Feed());
    // No feed: only the hook can update, and the restart keeps the arguments.
    EXPECT_EQ(Run(QString(), {}, {u"one"_s, u"two words"_s}), 0);
    ASSERT_TRUE(OutputEndsWith(u"2.0.0 failed: The update feed address is empty."_s)) << Output().toStdString();
    EXPECT_TRUE(Output().startsWith(u"2.0.0 started applied one two words\n"_s)) << Output().toStdString();
    ASSERT_TRUE(LogEndsWith(u"Done."_s));
    EXPECT_EQ(Current(), _root + u"/2.0.0"_s);
}

TEST_F(UpdaterTest, TheStartHookDropsATamperedPendingDownloadAndStartsAsUsual)
{
    PutPending(*_release, Feed());
    QByteArray package = ReadBytes(Packages() + u'/' + _release->FileName);
    package[package.size() / 2] = static_cast<char>(package[package.size() / 2] ^ 1);
    WriteBytes(Packages() + u'/' + _release->FileName, package);

    // The hook drops the package and starts 1.0.0 as usual, which then fails the empty-feed check
    // with exit code 11. Both package and pending.json are removed.
    EXPECT_EQ(Run(QString()), 11);
    EXPECT_EQ(Output(), u"1.0.0 started\n1.0.0 failed: The update feed address is empty.\n"_s);
    EXPECT_EQ(Current(), _root + u"/1.0.0"_s);
    EXPECT_EQ(QDir(Packages()).entryList(QDir::Files), QStringList());
}

TEST_F(UpdaterTest, AStartMarkedAsARestartLeavesThePendingDownloadAlone)
{
    PutPending(*_release, Feed());
    // With the mark "applied", the hook leaves the pending download alone, and pending.json is
    // still readable afterwards.
    EXPECT_EQ(Run(QString(), "applied"), 11);
    EXPECT_EQ(Output(), u"1.0.0 started applied\n1.0.0 failed: The update feed address is empty.\n"_s);
    EXPECT_EQ(Current(), _root + u"/1.0.0"_s);
    EXPECT_TRUE(PendingRelease::Read(Packages()));
}

TEST_F(UpdaterTest, TheUpdaterRefusesAReleaseOlderThanTheCurrentOne)
{
    const ReleaseEntry older = _fixture.Release(_fixture.Path(u"program"_s), u"0.9.0"_s, Feed(), App);
    PutPending(older, Feed());
    QProcess updater;
    // The updater is started directly with the apply command, not through the program, and with an
    // entry for 0.9.0.
    updater.start(QStringLiteral(QUORVEL_UPDATER),
                  {u"apply"_s, u"--root"_s, _root, u"--release"_s,
                   QString::fromUtf8(QJsonDocument(older.ToJson()).toJson(QJsonDocument::Compact)), u"--public-key"_s,
                   QString::fromLatin1(_fixture.PublicKey()), u"--wait-pid"_s, u"999999999"_s});
    ASSERT_TRUE(updater.waitForFinished(30000));
    // The refusal exits with code 1, logs its reason, and leaves current on 1.0.0.
    EXPECT_EQ(updater.exitCode(), 1);
    EXPECT_TRUE(Log().endsWith(u"Not applied: Release 0.9.0 is older than the current 1.0.0.\n"_s)) << Log().toStdString();
    EXPECT_EQ(Current(), _root + u"/1.0.0"_s);
}

TEST_F(UpdaterTest, APackageThatCannotBeAppliedLeavesTheOldVersionRunningWithoutRetrying)
{
    // Signed, but holding an entry that leads out of its folder, or a program
    // that is a link into the version that runs now.
    const std::vector<std::pair<std::vector<RawEntry>, QString>> packages = {
        {{{"../escaped"}, {App.toUtf8()}}, u"The package holds a path with \"..\": \"../escaped\"."_s},
        {{{"a", AE_IFLNK, "."}, {"b", AE_IFLNK, "a/.."}, {App.toUtf8(), AE_IFLNK, "b/../1.0.0/" + App.toUtf8()}},
         u"The package holds a link \"a\"; a package holds only files and folders."_s},
    };
    for (const auto& [entries, reason] : packages) {
        SCOPED_TRACE(reason.toStdString());
        // The bad folder, the packages folder and the log are reset each round, so files and log
        // lines from one case cannot satisfy the next.
        const QString bad = _fixture.Path(u"bad"_s);
        QDir(bad).removeRecursively();
        QDir(Packages()).removeRecursively();
        QDir().mkpath(bad);
        QDir().mkpath(Packages());
        QFile::remove(_root + u"/updater.log"_s);
        const QString fileName = App + u"-2.0.0.zip"_s;
        WriteRawArchive(bad + u'/' + fileName, entries);
        const QByteArray package = ReadBytes(bad + u'/' + fileName);

        // The 2.0.0 entry is re-signed over this archive's size and hash, so the package passes
        // every download check and is refused only when applied.
        ReleaseEntry entry = *_release;
        entry.Size = package.size();
        entry.Sha256 = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
        entry.Signature = ReleaseSigner::Sign(entry, _fixture.PrivateKeyPath());
        WriteBytes(bad + u"/releases.json"_s, ReleaseFeed::Serialize({entry}));
        // The server now answers from the bad folder, so the feed offers only this entry.
        ReleaseFixture::ServeFolder(_server, bad);
        PutPending(entry, bad);

        // The hook hands the pending package to the updater, which refuses it and restarts 1.0.0
        // with the mark "failed". That start checks the feed and finds 2.0.0, then Apply refuses
        // because of the mark, so the update is not retried in this run.
        EXPECT_EQ(Run(_server.Url(u"/releases"_s)), 0);
        ASSERT_TRUE(OutputEndsWith(u"1.0.0 failed: An update failed just before this start; the next start tries again."_s))
            << Output().toStdString();
        EXPECT_TRUE(Output().startsWith(u"1.0.0 started failed\n"_s)) << Output().toStdString();
        ASSERT_TRUE(LogEndsWith(u"Done."_s));
        EXPECT_TRUE(Log().contains(u"Not applied, 1.0.0 stays: "_s + reason)) << Log().toStdString();
        EXPECT_EQ(Current(), _root + u"/1.0.0"_s);
        // No file named escaped appears in the fixture folder.
        EXPECT_FALSE(QFileInfo::exists(_fixture.Path(u"escaped"_s)));
        // No 2.0.0 folder is left behind; only 1.0.0 and packages remain.
        EXPECT_EQ(QDir(_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks),
                  QStringList({u"1.0.0"_s, u"packages"_s}));
    }
}

} // namespace
