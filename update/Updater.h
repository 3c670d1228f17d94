#pragma once

#include <QStringList>

namespace Quorvel::Update {

// The updater executable, quorvel-updater:
//   apply --root INSTALL --release ENTRY_JSON --public-key KEY --wait-pid PID
//         [--restart] [--silent] [-- ARGUMENTS...]
//     checks the package, reports itself ready to the program that started
//     it, waits for that program to end, checks the package again, extracts
//     it beside the running version, switches "current" to it, starts the
//     program again and removes versions older than the previous one.
//   install RELEASES_FOLDER INSTALL_FOLDER [--app NAME] [--public-key KEY]
//     makes an install folder from the newest release in a folder that the
//     release tool wrote.
// Every step goes to updater.log in the install folder.
class Updater {
public:
    // Returns the exit code: 0 when done, 1 on failure, 2 for a bad command line.
    static int Main(const QStringList& arguments);
};

} // namespace Quorvel::Update
