#include "Sha256.h"

#include <openssl/evp.h>

#include <new>

namespace Quorvel::Update {

Sha256::Sha256()
    : _context(EVP_MD_CTX_new())
{
    if (!_context || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(_context), EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(_context));
        throw std::bad_alloc();
    }
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(_context));
}

void Sha256::Add(QByteArrayView bytes)
{
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(_context), bytes.data(), static_cast<size_t>(bytes.size()));
}

QByteArray Sha256::FinishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(_context), digest, &length);
    return QByteArray(reinterpret_cast<const char*>(digest), length).toHex();
}

} // namespace Quorvel::Update
