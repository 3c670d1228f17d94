#pragma once

#include <QByteArray>
#include <QString>

namespace Quorvel::Update {

struct ReleaseEntry;

// Ed25519 signatures over a release entry's statement. The public key is the
// Base64 of its DER form, one line, as
//   openssl pkey -in release-key.pem -pubout -outform DER | base64 -w0
// prints it.
class ReleaseSignature {
public:
    // True only for a well-formed key and a signature that it made over the
    // entry's statement.
    static bool IsValid(const ReleaseEntry& entry, const QByteArray& publicKey);

    // The Base64 signature of the entry's statement with the Ed25519 private
    // key in the PEM file at privateKeyPath; throws std::runtime_error.
    static QByteArray Sign(const ReleaseEntry& entry, const QString& privateKeyPath);
};

} // namespace Quorvel::Update
