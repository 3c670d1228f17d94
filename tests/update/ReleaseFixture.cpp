#include "ReleaseFixture.h"

#include "ReleaseFeed.h"
#include "ReleaseTool.h"
#include "Updater.h"

#include "../support/FileBytes.h"
#include "../support/TestHttpServer.h"

#include <QDir>
#include <QFile>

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

Key NewKey()
{
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
    if (!key)
        throw std::runtime_error("cannot make an Ed25519 key");
    return key;
}

QByteArray PublicKeyOf(EVP_PKEY* key)
{
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key, &der);
    QByteArray base64 = QByteArray(reinterpret_cast<const char*>(der), length).toBase64();
    OPENSSL_free(der);
    return base64;
}

} // namespace

ReleaseFixture::ReleaseFixture()
{
    const Key key = NewKey();
    std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(QFile::encodeName(PrivateKeyPath()).constData(), "w"), &BIO_free);
    if (!file || PEM_write_bio_PrivateKey(file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error("cannot write the private key");
    _publicKey = PublicKeyOf(key.get());
}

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
    EXPECT_EQ(ReleaseTool::Main({programFolder, version, PrivateKeyPath(), releases, u"--name"_s, name}), 0);
    for (const ReleaseEntry& entry : ReleaseFeed::Parse(ReadBytes(releases + u"/releases.json"_s))) {
        if (entry.Version.Text() == version)
            return entry;
    }
    throw std::runtime_error("the release tool listed no such release");
}

QString ReleaseFixture::Install(const QString& releases, const QString& app, const QString& folder) const
{
    const QString root = Path(folder);
    EXPECT_EQ(Updater::Main({u"install"_s, releases, root, u"--app"_s, app, u"--public-key"_s, QString::fromLatin1(_publicKey)}), 0);
    return root;
}

VelopackLocator ReleaseFixture::FakeInstall(const QString& version, const QString& folder) const
{
    const QString root = Path(folder);
    EXPECT_TRUE(QDir().mkpath(root + u'/' + version));
    WriteBytes(root + u"/install.json"_s, R"({"app": "quorvel"})");
    const std::optional<VelopackLocator> locator =
        VelopackLocator::FromExecutable(root + u'/' + version + u"/quorvel"_s, _publicKey, {});
    if (!locator)
        throw std::runtime_error("the fake install was not recognised");
    return *locator;
}

void ReleaseFixture::ServeFolder(TestHttpServer& server, const QString& folder)
{
    server.RespondWith([folder](const QByteArray& request) -> QByteArray {
        const QByteArray target = request.split(' ').value(1);
        QFile file(folder + u'/' + QString::fromUtf8(target.mid(qsizetype(sizeof "/releases/") - 1)));
        if (!target.startsWith("/releases/") || target.contains("..") || !file.open(QIODevice::ReadOnly))
            return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        const QByteArray body = file.readAll();
        return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    });
}
