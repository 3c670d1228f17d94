#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <openssl/types.h>

namespace Quorvel::Update {

class CryptoLibrary;

// A SHA-256 computed piece by piece, so a package is hashed as it streams.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Add(QByteArrayView bytes);
    // Lower-case hexadecimal of everything added; ends the hash.
    QByteArray FinishHex();

private:
    const CryptoLibrary& _crypto;
    EVP_MD_CTX* _context = nullptr;
};

} // namespace Quorvel::Update
