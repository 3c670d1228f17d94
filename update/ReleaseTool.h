#pragma once

#include <QStringList>

namespace Quorvel::Update {

// The release tool, quorvel-release:
//   quorvel-release PROGRAM_FOLDER VERSION PRIVATE_KEY RELEASES_FOLDER [--name NAME]
// packs the program folder into RELEASES_FOLDER/NAME-VERSION.zip, signs its
// entry with the Ed25519 private key (a PEM file) and adds the entry to
// RELEASES_FOLDER/releases.json, replacing one of the same version. Make the
// key pair once with
//   openssl genpkey -algorithm ed25519 -out release-key.pem
//   openssl pkey -in release-key.pem -pubout -outform DER | base64 -w0
// the second line prints the public key for the QUORVEL_UPDATE_PUBLIC_KEY setting.
class ReleaseTool {
public:
    // Returns the exit code: 0 when done, 1 on failure, 2 for a bad command line.
    static int Main(const QStringList& arguments);
};

} // namespace Quorvel::Update
