#pragma once

#include "Utf8StreamDecoder.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace Quorvel::Core {

// The body of a response as it arrives: counted against the largest size a
// body may have and decoded into one growing text.
class ResponseBody {
public:
    static constexpr std::int64_t MaxBytes = 2'147'483'647;

    // Makes room for a declared length. Each of these returns false, with
    // Error() saying why, when the body cannot be taken.
    bool Expect(std::int64_t length);
    bool Append(QByteArrayView bytes);
    const QString& Error() const { return _error; }

    std::int64_t Size() const { return _size; }
    // Hands over the text.
    QString Finish() { return _decoder.Finish(); }

private:
    Utf8StreamDecoder _decoder;
    std::int64_t _size = 0;
    QString _error;
};

} // namespace Quorvel::Core
