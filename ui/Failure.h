#pragma once

#include <QString>

#include <stdexcept>

namespace Quorvel::UI {

// Ends an operation with the text the user will see.
[[noreturn]] inline void Fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace Quorvel::UI
