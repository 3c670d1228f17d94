/*
 * Produces the Base64 Ed25519 signature of an entry's SignedStatement from a PEM private key,
 * calling OpenSSL directly. ReleaseSignature later checks this result against the public key.
 */
#include "ReleaseSigner.h"

#include "Fail.h"
#include "ReleaseEntry.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace Quorvel::Update {

QByteArray ReleaseSigner::Sign(const ReleaseEntry& entry, const QString& privateKeyPath)
{
    QFile file(privateKeyPath);
    if (!file.open(QIODevice::ReadOnly))
        Fail(u"Cannot read the private key %1: %2"_s.arg(privateKeyPath, file.errorString()));
    const QByteArray pem = file.readAll();
    // The BIO reads pem in place, so pem must outlive it. Declared first, pem is destroyed last,
    // and the key and context are freed before the BIO.
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())), &BIO_free);
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr),
                                                                  &EVP_PKEY_free);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        Fail(u"%1 holds no Ed25519 private key."_s.arg(privateKeyPath));
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const QByteArray statement = entry.SignedStatement();
    // An Ed25519 signature is 64 bytes. length goes in as the buffer size and comes back as the
    // number of bytes written, and the Base64 of those bytes decodes to the 64 bytes FromJson
    // requires.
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
