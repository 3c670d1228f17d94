// RequestUrl::IsPlain: every URL it calls plain, as given or after
// EncodeTarget, is taken by libcurl's own parser.
#include "FuzzCheck.h"

#include "CurlLibrary.h"
#include "RequestUrl.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <stdexcept>

using Quorvel::Core::CurlLibrary;
using Quorvel::Core::RequestUrl;

namespace {

// Only URLs that IsPlain accepts are handed to Parse. A runtime_error thrown there becomes a
// finding whose detail is the URL read as Latin-1.
void CheckPlainParses(const QByteArray& url)
{
    if (!RequestUrl::IsPlain(url))
        return;
    try {
        RequestUrl::Parse(CurlLibrary::Instance(), url);
    } catch (const std::runtime_error& error) {
        Check(false, error.what(), QString::fromLatin1(url));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    static const char* const Schemes[] = {"", "http://", "https://"};
    QByteArray url = Schemes[input.ConsumeIntegralInRange<size_t>(0, std::size(Schemes) - 1)];
    url += QByteArray::fromStdString(input.ConsumeRemainingBytesAsString());
    CheckPlainParses(url);
    CheckPlainParses(RequestUrl::EncodeTarget(url));
    return 0;
}
