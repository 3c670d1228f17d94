#pragma once

#include <cstdint>

namespace Tesslark::UI {

// The answer of a MessageBox: the button that was pressed.
enum class MessageBoxResult : std::int32_t {
    Ok = 0,
    Yes = 1,
    No = 2,
};

} // namespace Tesslark::UI
