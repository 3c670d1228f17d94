#pragma once

#include <QColor>

#include <cstdint>

namespace Quorvel::Core {

// One coloured span of a text, in UTF-16 code units. Color points at one of
// the highlighter's shared colours, which live as long as the program.
struct SyntaxHighlightRange {
    const QColor* Color = nullptr;
    std::int32_t Start = 0;
    std::int32_t Length = 0;

    friend bool operator==(const SyntaxHighlightRange&, const SyntaxHighlightRange&) = default;
};

} // namespace Quorvel::Core
