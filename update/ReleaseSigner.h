#pragma once

#include <QByteArray>
#include <QString>

namespace Quorvel::Update {

struct ReleaseEntry;

// Signs release entries for the release tool. Make the key pair once with
//   openssl genpkey -algorithm ed25519 -out release-key.pem
//   openssl pkey -in release-key.pem -pubout -outform DER | base64 -w0
// the second line prints the public key for the QUORVEL_UPDATE_PUBLIC_KEY setting.
class ReleaseSigner {
public:
    // The Base64 Ed25519 signature of the entry's statement with the private
    // key in the PEM file at privateKeyPath; throws std::runtime_error.
    static QByteArray Sign(const ReleaseEntry& entry, const QString& privateKeyPath);
};

} // namespace Quorvel::Update
