#pragma once

#include "OrderedMap.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace Quorvel::Core {

// The outcome of one send. A status outside 200..299 is an ordinary response;
// only ErrorMessage tells that the send itself failed.
struct HttpResponseModel {
    std::int32_t StatusCode = 0;
    QString StatusText;
    OrderedMap<QString, QStringList> Headers;
    QString Body;
    std::int64_t DurationMs = 0;
    std::int64_t SizeBytes = 0;
    std::optional<QString> ErrorMessage;

    bool IsSuccess() const { return StatusCode >= 200 && StatusCode <= 299; }
};

} // namespace Quorvel::Core
