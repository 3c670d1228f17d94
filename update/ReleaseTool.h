#pragma once

#include <QStringList>

namespace Quorvel::Update {

// The release tool, quorvel-release:
//   quorvel-release PROGRAM_FOLDER VERSION PRIVATE_KEY RELEASES_FOLDER [--name NAME]
// packs the program folder into RELEASES_FOLDER/NAME-VERSION.zip, signs its
// entry with the Ed25519 private key (a PEM file) and adds the entry to
// RELEASES_FOLDER/releases.json, replacing one of the same version. The
// key pair is made as ReleaseSigner says.
class ReleaseTool {
public:
    // Returns the exit code: 0 when done, 1 on failure, 2 for a bad command line.
    static int Main(const QStringList& arguments);
};

} // namespace Quorvel::Update
