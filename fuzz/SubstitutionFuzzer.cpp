// Replace and ApplyVariables: the same as the reference pattern on PCRE2 applied
// field by field (method and content type untouched, an absent body absent);
// the given request is never changed.
#include "FuzzCheck.h"
#include "PcreReplace.h"

#include "EnvironmentManager.h"

#include <fuzzer/FuzzedDataProvider.h>

using Quorvel::Core::EnvironmentManager;
using Quorvel::Core::HttpRequestModel;
using Quorvel::Core::OrderedMap;

namespace {

// Short texts from a small alphabet of the characters that matter, or any text.
QString TakeText(FuzzedDataProvider& input)
{
    // About half the texts are up to 64 bytes read as UTF-8, invalid sequences included. The rest
    // join up to 12 pieces drawn from single and double braces, letters, two kinds of space, line
    // ends and U+FEFF, so that brace edges meet often.
    static const char16_t* const Pieces[] = {u"{{", u"}}", u"{", u"}", u"a", u"b", u" ", u"\u2003", u"\n", u"\r", u"\uFEFF", u"x"};
    if (input.ConsumeBool())
        return QString::fromUtf8(input.ConsumeRandomLengthString(64));
    QString text;
    for (int count = input.ConsumeIntegralInRange(0, 12); count > 0; --count)
        text += QString::fromUtf16(Pieces[input.ConsumeIntegralInRange<size_t>(0, std::size(Pieces) - 1)]);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const PcreReplace reference;
    FuzzedDataProvider input(data, size);

    EnvironmentManager manager;
    // Builds up to two environments of up to four variables each, with names that can be empty or
    // repeat.
    for (int environments = input.ConsumeIntegralInRange(0, 2); environments > 0; --environments) {
        const QString name = TakeText(input);
        EnvironmentManager::Variables variables;
        for (int count = input.ConsumeIntegralInRange(0, 4); count > 0; --count) {
            const QString variable = TakeText(input);
            variables.Set(variable, TakeText(input));
        }
        manager.Environments.Set(name, variables);
    }

    HttpRequestModel request;
    request.Method = TakeText(input);
    request.Url = TakeText(input);
    for (int count = input.ConsumeIntegralInRange(0, 3); count > 0; --count) {
        const QString header = TakeText(input);
        request.Headers.Set(header, TakeText(input));
    }
    if (input.ConsumeBool())
        request.Body = TakeText(input);
    request.ContentType = TakeText(input);
    const QString environmentName = TakeText(input);

    // Takes a copy before the call, so the check below can tell whether ApplyVariables wrote to
    // its argument.
    const HttpRequestModel original = request;
    const HttpRequestModel applied = manager.ApplyVariables(request, environmentName);
    Check(request == original, "ApplyVariables changed the request it was given");

    // An empty environment name counts as no environment, and so does a name that is not found. In
    // both cases the request must come back unchanged.
    const EnvironmentManager::Variables* variables =
        environmentName.isEmpty() ? nullptr : manager.Environments.Find(environmentName);
    if (!variables) {
        Check(applied == request, "without its environment the request must come back as it is");
        return 0;
    }
    Check(EnvironmentManager::Replace(request.Url, *variables) == reference.Replace(request.Url, *variables),
          "Replace differs from the pattern", request.Url);
    // The expected request is built from scratch. Method and content type are copied; URL, body,
    // header names and header values are run through the reference; and a missing body stays
    // missing.
    HttpRequestModel expected;
    expected.Method = request.Method;
    expected.Url = reference.Replace(request.Url, *variables);
    if (request.Body)
        expected.Body = reference.Replace(*request.Body, *variables);
    expected.ContentType = request.ContentType;
    for (const auto& [name, value] : request.Headers)
        expected.Headers.Set(reference.Replace(name, *variables), reference.Replace(value, *variables));
    Check(applied == expected, "ApplyVariables differs from the rule");
    return 0;
}
