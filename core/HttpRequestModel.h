#pragma once

#include "OrderedMap.h"

#include <QString>

#include <optional>

namespace Quorvel::Core {

// One request as edited, stored in a .http file and sent.
struct HttpRequestModel {
    QString Url;
    QString Method = QStringLiteral("GET");
    OrderedMap<QString, QString> Headers;
    std::optional<QString> Body;
    QString ContentType = QStringLiteral("application/json");

    friend bool operator==(const HttpRequestModel&, const HttpRequestModel&) = default;
};

} // namespace Quorvel::Core
