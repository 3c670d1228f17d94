#pragma once

#include <QByteArray>

// Stands between the process and the C library's renameat2, Qt's calls and
// ours alike, to put the real file system into the state that a test needs
// at the very moment of a move. Each call still ends in the real renameat2
// unless the test asks for the failure of a file system that lacks it.
class RenameInterposer {
public:
    // The next renameat2 first creates a file holding bytes at its target,
    // as another program might a moment before the move.
    static void PlantAtNextTarget(const QByteArray& bytes);
    // While set, renameat2 fails with EINVAL, as on a file system without it.
    static void SetUnsupported(bool unsupported);
};
