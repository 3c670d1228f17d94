#pragma once

#include "HttpRequestModel.h"

#include <QString>

namespace Quorvel::Core {

// Reads and writes the .http text of one request. The reader takes any text and
// skips what it does not recognise; the writer always produces one fixed layout.
class HttpFileParser {
public:
    static HttpRequestModel Parse(const QString& text);
    static QString Serialize(const HttpRequestModel& request);

    // The text of a newly created request file named fileName (extension included).
    static QString NewFileTemplate(const QString& fileName);

    // True when the trimmed line has the form "^[A-Z]+\s+http".
    static bool IsRequestLine(QStringView trimmedLine);
};

} // namespace Quorvel::Core
