/*
 * Wraps a message-digest context from CryptoLibrary so that bytes fed in pieces through Add give
 * one SHA-256, read once with FinishHex.
 */
#include "Sha256.h"

#include "CryptoLibrary.h"

#include <new>

namespace Quorvel::Update {

Sha256::Sha256()
    : _crypto(CryptoLibrary::Instance())
    , _context(_crypto.MdCtxNew())
{
    if (!_context || _crypto.DigestInitEx(_context, _crypto.Sha256(), nullptr) != 1) {
        // A constructor that throws runs no destructor, so the context is freed here before the
        // exception.
        _crypto.MdCtxFree(_context);
        throw std::bad_alloc();
    }
}

Sha256::~Sha256()
{
    _crypto.MdCtxFree(_context);
}

void Sha256::Add(QByteArrayView bytes)
{
    _crypto.DigestUpdate(_context, bytes.data(), static_cast<size_t>(bytes.size()));
}

QByteArray Sha256::FinishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    _crypto.DigestFinalEx(_context, digest, &length);
    return QByteArray(reinterpret_cast<const char*>(digest), length).toHex();
}

} // namespace Quorvel::Update
