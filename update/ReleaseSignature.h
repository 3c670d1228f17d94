#pragma once

#include <QByteArray>

namespace Quorvel::Update {

struct ReleaseEntry;

// Checks the Ed25519 signature over a release entry's statement. The public
// key is the Base64 of its DER form, one line, as
//   openssl pkey -in release-key.pem -pubout -outform DER | base64 -w0
// prints it.
class ReleaseSignature {
public:
    // True only for a well-formed Ed25519 key and a signature that it made
    // over the entry's statement. Throws std::runtime_error when the crypto
    // library cannot be loaded.
    static bool IsValid(const ReleaseEntry& entry, const QByteArray& publicKey);
};

} // namespace Quorvel::Update
