#pragma once

#include "ReleaseEntry.h"
#include "VelopackLocator.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TestHttpServer;

// What the update tests share, in one temporary folder: an Ed25519 key pair
// made for the test, release folders written by the release tool and
// installs made by the updater's install command.
class ReleaseFixture {
public:
    ReleaseFixture();

    QString Path(const QString& name) const;
    const QByteArray& PublicKey() const { return _publicKey; }
    QString PrivateKeyPath() const { return Path(QStringLiteral("release-key.pem")); }
    // The public key of another pair, which signed nothing here.
    static QByteArray OtherPublicKey();

    // Packs programFolder as version into the releases folder, as the release tool does.
    Quorvel::Update::ReleaseEntry Release(const QString& programFolder, const QString& version, const QString& releases,
                                          const QString& name = QStringLiteral("quorvel")) const;
    // An install folder made from the newest release in releases.
    QString Install(const QString& releases, const QString& app, const QString& folder) const;

    // The small program that links the update layer (UpdateTestApp).
    static inline const QString TestApp = QStringLiteral("quorvel-update-testapp");
    // Installs version 1.0.0 of the test program and its updater into
    // InstallFolder() and releases 1.0.0 and 2.0.0 of them into FeedFolder();
    // returns 2.0.0's entry.
    Quorvel::Update::ReleaseEntry InstallTestApp() const;
    QString InstallFolder() const { return Path(QStringLiteral("install")); }
    QString FeedFolder() const { return Path(QStringLiteral("feed")); }

    // An install of version with nothing but its layout (no program in it),
    // and the locator that a program in it would have.
    Quorvel::Update::VelopackLocator FakeInstall(const QString& version, const QString& folder) const;

    // Runs an installed test program (UpdateTestApp) until it ends by itself,
    // with the feed feedUrl and this fixture's key; returns its exit code, or
    // -1 when it did not exit.
    int Run(const QString& program, const QString& feedUrl, const QByteArray& restartMark = {},
            const QStringList& arguments = {}) const;
    // What the test programs noted, one line each, and a wait for the last.
    QString Output() const;
    bool OutputEndsWith(const QString& line) const;

    // Answers GET /releases/NAME with the file NAME of folder, 404 otherwise.
    static void ServeFolder(TestHttpServer& server, const QString& folder);

private:
    QTemporaryDir _dir;
    QByteArray _publicKey;
};
