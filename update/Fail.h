#pragma once

#include <QString>

#include <stdexcept>

namespace Quorvel::Update {

// How the update layer reports a failure: a std::runtime_error with the message.
[[noreturn]] inline void Fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace Quorvel::Update
