#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <cstdint>

namespace Quorvel::Core {

// Decodes UTF-8 arriving in pieces into one growing QString, with the same
// result as decoding all the bytes at once: malformed sequences become
// U+FFFD and a byte-order mark stays in the text as U+FEFF. No copy of the
// bytes is kept, and the text grows by moving its pages, never by a copy.
class Utf8StreamDecoder {
public:
    Utf8StreamDecoder();

    // Expects about bytes more input: room for a bounded part of it is made
    // now, and the text grows as the bytes arrive, in steps that end at that
    // length, so a declared length that lies costs nothing.
    void Reserve(std::int64_t bytes);
    void Append(QByteArrayView bytes);
    // Ends the input (a sequence cut off at the end becomes U+FFFD) and hands
    // over the text.
    QString Finish();

private:
    void Grow(qsizetype capacity);
    void Decode(QByteArrayView bytes);

    QStringDecoder _decoder;
    QString _text;
    // The length that the text is expected to reach, 0 when unknown.
    qsizetype _expected = 0;
    // The start of a sequence that the next piece completes.
    char _pending[4] = {};
    int _pendingSize = 0;
};

} // namespace Quorvel::Core
