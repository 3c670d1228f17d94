#pragma once

// Stands between the process and the C library's open, so that a test can
// run on a file system that has no unnamed files (O_TMPFILE), as some do.
// Every other open goes to the real one unchanged.
class UnnamedFileInterposer {
public:
    // While set, opening an unnamed file fails with EOPNOTSUPP.
    static void SetUnsupported(bool unsupported);
    // How many such opens have failed so far.
    static int Refused();
};
