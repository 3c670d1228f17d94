#include "ReleaseSignature.h"

#include "Fail.h"
#include "ReleaseEntry.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace Quorvel::Update {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;


} // namespace

bool ReleaseSignature::IsValid(const ReleaseEntry& entry, const QByteArray& publicKey)
{
    const auto der = QByteArray::fromBase64Encoding(publicKey.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    const auto signature = QByteArray::fromBase64Encoding(entry.Signature, QByteArray::AbortOnBase64DecodingErrors);
    if (!der || !signature)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.decoded.constData());
    Key key(d2i_PUBKEY(nullptr, &bytes, der.decoded.size()), &EVP_PKEY_free);
    // Only an Ed25519 key: no other algorithm is accepted in its place.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        return false;
    Context context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const QByteArray statement = entry.SignedStatement();
    return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.decoded.constData()),
                            static_cast<size_t>(signature.decoded.size()),
                            reinterpret_cast<const unsigned char*>(statement.constData()), static_cast<size_t>(statement.size()))
        == 1;
}

QByteArray ReleaseSignature::Sign(const ReleaseEntry& entry, const QString& privateKeyPath)
{
    QFile file(privateKeyPath);
    if (!file.open(QIODevice::ReadOnly))
        Fail(u"Cannot read the private key %1: %2"_s.arg(privateKeyPath, file.errorString()));
    const QByteArray pem = file.readAll();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())), &BIO_free);
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        Fail(u"%1 holds no Ed25519 private key."_s.arg(privateKeyPath));
    Context context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const QByteArray statement = entry.SignedStatement();
    unsigned char signature[64];
    size_t length = sizeof signature;
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), signature, &length, reinterpret_cast<const unsigned char*>(statement.constData()),
                          static_cast<size_t>(statement.size()))
            != 1)
        Fail(u"Signing the release failed."_s);
    return QByteArray(reinterpret_cast<const char*>(signature), static_cast<qsizetype>(length)).toBase64();
}

} // namespace Quorvel::Update
