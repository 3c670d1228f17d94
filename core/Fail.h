#pragma once

#include <QString>

#include <stdexcept>

// In the namespace that the core and the update layer share, so that code of
// both finds it by its plain name.
namespace Quorvel {

// How the program reports a failure: a std::runtime_error with the message
// the user will read.
[[noreturn]] inline void Fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace Quorvel
