// JSON colouring: ranges in order, not overlapping, inside the text, and the
// same as the token pattern on PCRE2.
#include "FuzzCheck.h"
#include "PcreJsonHighlighter.h"

#include "JsonSyntaxHighlighter.h"
#include "TextFile.h"

using Quorvel::Core::JsonSyntaxHighlighter;
using Quorvel::Core::SyntaxHighlightRange;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte chooses the text: the rest decoded as a file, or taken as
    // raw UTF-16 code units, unpaired surrogates and all.
    if (size == 0)
        return 0;
    const QByteArray rest = BytesOf(data + 1, size - 1);
    const QString text = data[0] % 2 == 0
        ? Quorvel::Core::TextFile::Decode(rest)
        : QString(reinterpret_cast<const QChar*>(rest.constData()), rest.size() / 2);

    static const PcreJsonHighlighter reference;
    const QList<SyntaxHighlightRange> ranges = JsonSyntaxHighlighter::Parse(text);
    qsizetype end = 0;
    for (const SyntaxHighlightRange& range : ranges) {
        Check(range.Start >= end && range.Length >= 1 && range.Start + range.Length <= text.size(),
              "a range out of order, empty or outside the text", text);
        end = range.Start + range.Length;
    }
    Check(ranges == reference.Parse(text), "differs from the pattern on PCRE2", text);
    return 0;
}
