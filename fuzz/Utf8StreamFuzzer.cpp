// The streaming UTF-8 decoder: any split of any bytes gives the text of one
// piece, which is the reference decoder's (a byte-order mark stays text).
#include "FuzzCheck.h"
#include "ReferenceDecoder.h"

#include "Utf8StreamDecoder.h"

#include <algorithm>

using Quorvel::Core::Utf8StreamDecoder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte gives the number of cuts, the next ones where they fall.
    if (size == 0)
        return 0;
    const size_t cuts = std::min<size_t>(data[0] % 8, size - 1);
    const QByteArray bytes = BytesOf(data + 1 + cuts, size - 1 - cuts);
    const QString expected = ReferenceDecoder::Utf8(bytes);

    Utf8StreamDecoder whole;
    whole.Append(bytes);
    Check(whole.Finish() == expected, "one piece differs from the reference decoder");

    Utf8StreamDecoder pieces;
    if (cuts % 2 == 1)
        pieces.Reserve(bytes.size());
    qsizetype at = 0;
    for (size_t i = 0; i < cuts; ++i) {
        const qsizetype length = std::min<qsizetype>(data[1 + i] % 8, bytes.size() - at);
        pieces.Append(QByteArrayView(bytes).sliced(at, length));
        at += length;
    }
    pieces.Append(QByteArrayView(bytes).sliced(at));
    Check(pieces.Finish() == expected, "a split differs from one piece");
    return 0;
}
