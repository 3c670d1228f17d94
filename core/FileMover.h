#pragma once

#include <QString>

namespace Quorvel::Core {

// Moves a file to a new name in one step that never replaces another file and
// never copies.
class FileMover {
public:
    // Returns false, changing nothing, when a file exists at target, also one
    // that appeared a moment ago. Throws std::runtime_error with the reason
    // when the move fails otherwise.
    static bool Move(const QString& source, const QString& target);
};

} // namespace Quorvel::Core
