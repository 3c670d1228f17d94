// Request files: bytes decoded as a file is, then parsed; the record that
// Parse produced comes back whole through Serialize and Parse.
#include "FuzzCheck.h"

#include "HttpFileParser.h"
#include "TextFile.h"

using Quorvel::Core::HttpFileParser;
using Quorvel::Core::HttpRequestModel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = Quorvel::Core::TextFile::Decode(BytesOf(data, size));
    const HttpRequestModel parsed = HttpFileParser::Parse(text);
    const QString serialized = HttpFileParser::Serialize(parsed);
    Check(HttpFileParser::Parse(serialized) == parsed, "a parsed record changes in a round trip", serialized);
    return 0;
}
