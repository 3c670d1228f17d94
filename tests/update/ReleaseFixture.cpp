/*
 * Implements the fixture shared by the update tests. On construction it makes an Ed25519 key pair,
 * writes the private half as PEM into the fixture's temporary folder and keeps the public half as
 * Base64 DER. Release drives the release tool with that key and reads the new entry back from
 * releases.json. Install runs the updater's install command with the public key, and
 * InstallTestApp chains both into a 1.0.0 install plus a feed holding 1.0.0 and 2.0.0. Run starts
 * an installed program with environment variables naming the output file, the key and the feed.
 * Output reads back what that program noted, and ServeFolder backs a test HTTP server with a
 * folder.
 */
#include "ReleaseFixture.h"

#include "ReleaseFeed.h"
#include "ReleaseTool.h"
#include "Updater.h"

#include "../support/FileBytes.h"
#include "../support/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace Quorvel::Update;

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Throws instead of returning an empty key, so callers never pass a null EVP_PKEY to OpenSSL. The
// unique_ptr frees the key on every path.
Key NewKey()
{
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
    if (!key)
        throw std::runtime_error("cannot make an Ed25519 key");
    return key;
}

// With a null output pointer, i2d_PUBKEY allocates a buffer for the SubjectPublicKeyInfo DER and
// returns its length. That buffer is copied and Base64-encoded, which is the text form the updater
// takes as --public-key.
QByteArray PublicKeyOf(EVP_PKEY* key)
{
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key, &der);
    QByteArray base64 = QByteArray(reinterpret_cast<const char*>(der), length).toBase64();
    // The buffer was allocated by OpenSSL inside i2d_PUBKEY, so it must be released with
    // OPENSSL_free.
    OPENSSL_free(der);
    return base64;
}

} // namespace

// _dir is declared before _publicKey, so the temporary folder already exists when PrivateKeyPath
// is used here. The key file must be written before any Release call, because the release tool
// reads it from that path.
ReleaseFixture::ReleaseFixture()
{
    const Key key = NewKey();
    // Mode "w" creates or truncates the file, and the null cipher writes the private key
    // unencrypted, so the release tool can read it without a passphrase.
    std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(QFile::encodeName(PrivateKeyPath()).constData(), "w"), &BIO_free);
    if (!file || PEM_write_bio_PrivateKey(file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error("cannot write the private key");
    // Only the public half stays in memory; the private key object is freed when key leaves scope.
    _publicKey = PublicKeyOf(key.get());
}

// A fresh pair whose private half is dropped at once, so nothing in the fixture was ever signed
// with it and no signature can verify against this key.
QByteArray ReleaseFixture::OtherPublicKey()
{
    return PublicKeyOf(NewKey().get());
}

QString ReleaseFixture::Path(const QString& name) const
{
    return _dir.filePath(name);
}

ReleaseEntry ReleaseFixture::Release(const QString& programFolder, const QString& version, const QString& releases,
                                     const QString& name) const
{
    // EXPECT_EQ records a failed run without stopping, so the lookup below still runs. If the tool
    // wrote nothing, the throw reports it.
    EXPECT_EQ(ReleaseTool::Main({programFolder, version, PrivateKeyPath(), releases, u"--name"_s, name}), 0);
    for (const ReleaseEntry& entry : ReleaseFeed::Parse(ReadBytes(releases + u"/releases.json"_s))) {
        // The match is on the exact version text: asking for "1.0.0" finds the entry whose
        // Version.Text() is "1.0.0".
        if (entry.Version.Text() == version)
            return entry;
    }
    throw std::runtime_error("the release tool listed no such release");
}

QString ReleaseFixture::Install(const QString& releases, const QString& app, const QString& folder) const
{
    const QString root = Path(folder);
    // The install root is returned even when the install command failed; the EXPECT has already
    // marked the test as failed.
    EXPECT_EQ(Updater::Main({u"install"_s, releases, root, u"--app"_s, app, u"--public-key"_s, QString::fromLatin1(_publicKey)}), 0);
    return root;
}

ReleaseEntry ReleaseFixture::InstallTestApp() const
{
    const QString program = Path(u"program"_s);
    QDir().mkpath(program);
    // The program folder holds the test app and the updater binary, so both travel in each package
    // the tool makes.
    EXPECT_TRUE(QFile::copy(QStringLiteral(QUORVEL_UPDATE_TESTAPP), program + u'/' + TestApp));
    EXPECT_TRUE(QFile::copy(QStringLiteral(QUORVEL_UPDATER), program + u"/quorvel-updater"_s));
    // A separate "first" folder holds only 1.0.0. Install takes the newest release in its folder,
    // so installing from the feed, which also holds 2.0.0, would install 2.0.0 instead.
    Release(program, u"1.0.0"_s, Path(u"first"_s), TestApp);
    Install(Path(u"first"_s), TestApp, u"install"_s);
    // The feed lists 1.0.0 as well as 2.0.0, so the check must pick the newer of the two releases.
    Release(program, u"1.0.0"_s, FeedFolder(), TestApp);
    return Release(program, u"2.0.0"_s, FeedFolder(), TestApp);
}

// Builds only the layout, root/version and root/install.json with app "quorvel", then asks the
// locator code what it would report for root/version/quorvel. The file at that path is never
// created.
VelopackLocator ReleaseFixture::FakeInstall(const QString& version, const QString& folder) const
{
    const QString root = Path(folder);
    EXPECT_TRUE(QDir().mkpath(root + u'/' + version));
    WriteBytes(root + u"/install.json"_s, R"({"app": "quorvel"})");
    const std::optional<VelopackLocator> locator =
        VelopackLocator::FromExecutable(root + u'/' + version + u"/quorvel"_s, _publicKey, {});
    // Throws instead of returning, so tests never work with an empty locator.
    if (!locator)
        throw std::runtime_error("the fake install was not recognised");
    return *locator;
}

int ReleaseFixture::Run(const QString& program, const QString& feedUrl, const QByteArray& restartMark,
                        const QStringList& arguments) const
{
    // Truncating the output file first means Output only shows lines written by this run and the
    // processes it starts.
    WriteBytes(Path(u"output"_s), {});
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QUORVEL_TEST_OUTPUT"_s, Path(u"output"_s));
    environment.insert(u"QUORVEL_TEST_PUBLIC_KEY"_s, QString::fromLatin1(_publicKey));
    environment.insert(u"QUORVEL_TEST_FEED"_s, feedUrl);
    // An inherited QUORVEL_UPDATE_RESTART is always removed, so the program only sees a restart
    // mark when the test passes one.
    environment.remove(u"QUORVEL_UPDATE_RESTART"_s);
    if (!restartMark.isEmpty())
        environment.insert(u"QUORVEL_UPDATE_RESTART"_s, QString::fromLatin1(restartMark));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // qWaitFor keeps processing events while it waits. The total limit is 10 s to start and then
    // 60 s to end.
    EXPECT_TRUE(process.waitForStarted(10000));
    EXPECT_TRUE(QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 60000));
    // A crash, or a process still running when the wait gives up, yields -1 rather than a
    // meaningless exit code.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString ReleaseFixture::Output() const
{
    return QString::fromUtf8(ReadBytes(Path(u"output"_s)));
}

bool ReleaseFixture::OutputEndsWith(const QString& line) const
{
    // Programs restarted by the updater keep writing after Run returns, so the check polls for up
    // to 60 s until the last line matches.
    return QTest::qWaitFor([&] { return Output().endsWith(line + u'\n'); }, 60000);
}

void ReleaseFixture::ServeFolder(TestHttpServer& server, const QString& folder)
{
    server.RespondWith([folder](const QByteArray& request) -> QByteArray {
        // The request line "GET /releases/x HTTP/1.1" splits on spaces, so the target is field 1.
        // A malformed request gives an empty target, which is then refused.
        const QByteArray target = request.split(' ').value(1);
        // sizeof counts the string's terminating NUL, hence the -1: mid(10) turns
        // "/releases/releases.json" into "releases.json". The file is only opened after the two
        // checks pass, because || stops at the first true test.
        QFile file(folder + u'/' + QString::fromUtf8(target.mid(qsizetype(sizeof "/releases/") - 1)));
        if (!target.startsWith("/releases/") || target.contains("..") || !file.open(QIODevice::ReadOnly))
            return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        const QByteArray body = file.readAll();
        return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    });
}
