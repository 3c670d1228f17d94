// Decoding a file: no unpaired surrogate ever comes out, and the text equals
// the plain reference decoder's.
#include "FuzzCheck.h"
#include "ReferenceDecoder.h"

#include "TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = BytesOf(data, size);
    const QString text = Quorvel::Core::TextFile::Decode(bytes);
    Check(HasOnlyPairedSurrogates(text), "unpaired surrogate", text);
    Check(text == ReferenceDecoder::File(bytes), "differs from the reference decoder", text);
    return 0;
}
