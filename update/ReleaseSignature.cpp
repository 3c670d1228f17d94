/*
 * Verifies an entry's signature through CryptoLibrary. The Base64 public key is decoded to DER and
 * then to a key, which must be Ed25519, and the signature is checked over the entry's
 * SignedStatement. A decoding failure gives false, not an exception.
 */
#include "ReleaseSignature.h"

#include "CryptoLibrary.h"
#include "ReleaseEntry.h"

#include <memory>

namespace Quorvel::Update {

bool ReleaseSignature::IsValid(const ReleaseEntry& entry, const QByteArray& publicKey)
{
    // trimmed() lets a key with surrounding whitespace or a trailing newline still decode; the
    // signature gets no such allowance.
    const auto der = QByteArray::fromBase64Encoding(publicKey.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    const auto signature = QByteArray::fromBase64Encoding(entry.Signature, QByteArray::AbortOnBase64DecodingErrors);
    if (!der || !signature)
        return false;
    const CryptoLibrary& crypto = CryptoLibrary::Instance();
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.decoded.constData());
    const std::unique_ptr<EVP_PKEY, decltype(crypto.PkeyFree)> key(crypto.D2iPubkey(nullptr, &bytes, der.decoded.size()),
                                                                   crypto.PkeyFree);
    // Only an Ed25519 key: no other algorithm is accepted in its place.
    if (!key || crypto.PkeyGetBaseId(key.get()) != EVP_PKEY_ED25519)
        return false;
    const std::unique_ptr<EVP_MD_CTX, decltype(crypto.MdCtxFree)> context(crypto.MdCtxNew(), crypto.MdCtxFree);
    const QByteArray statement = entry.SignedStatement();
    // Ed25519 signs the message itself, so no digest is given and the one-shot DigestVerify is
    // used. Only a return of exactly 1 counts, since a failure can be 0 or negative.
    return context && crypto.DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && crypto.DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.decoded.constData()),
                               static_cast<size_t>(signature.decoded.size()),
                               reinterpret_cast<const unsigned char*>(statement.constData()), static_cast<size_t>(statement.size()))
        == 1;
}

} // namespace Quorvel::Update
