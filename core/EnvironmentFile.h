#pragma once

#include "OrderedMap.h"

#include <QString>

namespace Quorvel::Core {

// Reads env.json: strict JSON (no comments, no trailing commas, at most 64
// levels of nesting) whose top-level object's members that are objects are
// environments, each mapping variable names to their values as text. The
// environments come out of the reader as it goes, without a tree of the
// document, so reading holds little more than the file's text and the
// environments themselves.
class EnvironmentFile {
public:
    using Variables = OrderedMap<QString, QString>;
    using Environments = OrderedMap<QString, Variables>;

    // The environments of the file at path. Throws std::runtime_error when
    // the file cannot be read.
    static Environments Read(const QString& path);

    // The environments of text, in its order: none when it is not strict
    // JSON, not an object, nests too deep or repeats a name at its top level;
    // only those before it when an environment repeats a variable's name.
    // A variable's value is a string's text, a number as written, true or
    // false, empty for null, and an object or array written anew: one member
    // or element a line, two spaces a level, CR LF between lines.
    static Environments Parse(const QString& text);
};

} // namespace Quorvel::Core
