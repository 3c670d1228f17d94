/*
 * Loads a workspace's env.json into Environments and applies one environment to a request by
 * replacing {{name}} references in a single left-to-right pass over each text. Unknown names and
 * unclosed braces stay as written, and inserted values are never scanned again.
 */
#include "EnvironmentManager.h"

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <optional>

namespace Quorvel::Core {

using namespace Qt::StringLiterals;

void EnvironmentManager::Load(const QString& folder)
{
    // Cleared first, so a missing or unreadable file leaves no environments rather than the
    // previous ones.
    Environments = {};
    const QString path = QDir(folder).filePath(u"env.json"_s);
    if (!QFileInfo::exists(path))
        return;
    try {
        Environments = EnvironmentFile::Read(path);
    } catch (const std::exception&) {
        // A file that cannot be read is dropped without a word.
    }
}

HttpRequestModel EnvironmentManager::ApplyVariables(const HttpRequestModel& request,
                                                    const QString& environmentName) const
{
    if (environmentName.isEmpty())
        return request;
    const Variables* variables = Environments.Find(environmentName);
    if (!variables)
        return request;

    // Method and ContentType are copied unchanged; only the URL, body and headers are substituted.
    HttpRequestModel result;
    result.Method = request.Method;
    result.Url = Replace(request.Url, *variables);
    result.Body = Replace(request.Body, *variables);
    result.ContentType = request.ContentType;
    for (const auto& [name, value] : request.Headers)
        result.Headers.Set(Replace(name, *variables), Replace(value, *variables));
    return result;
}

QString EnvironmentManager::Replace(const QString& text, const Variables& variables)
{
    // A reference is "{{", the shortest run of one or more characters other
    // than a line feed that "}}" follows, then "}}".
    const qsizetype size = text.size();
    QString result;
    qsizetype copied = 0;
    qsizetype i = 0;
    // Five characters are the least a reference takes: "{{", one name character and "}}".
    while (i + 5 <= size) {
        if (text[i] != u'{' || text[i + 1] != u'{') {
            ++i;
            continue;
        }
        qsizetype close = -1;
        qsizetype j = i + 2;
        for (; j + 1 < size && text[j] != u'\n'; ++j) {
            // The j > i + 2 check requires one name character. For "{{}}}", close is i + 3 and the
            // key is "}".
            if (j > i + 2 && text[j] == u'}' && text[j + 1] == u'}') {
                close = j;
                break;
            }
        }
        if (close < 0) {
            // Every start before j would search the same line for "}}" in vain.
            i = j;
            continue;
        }
        const QString key = text.sliced(i + 2, close - i - 2).trimmed();
        if (const QString* value = variables.Find(key)) {
            result += QStringView(text).sliced(copied, i - copied) + *value;
            // For "a{{x}}b" with x = 1, result becomes "a1" and copied becomes 6; the tail "b"
            // gives "a1b".
            copied = close + 2;
        }
        i = close + 2;
    }
    // Returns the text unchanged when nothing was replaced.
    if (copied == 0)
        return text;
    result += QStringView(text).sliced(copied);
    return result;
}

std::optional<QString> EnvironmentManager::Replace(const std::optional<QString>& text, const Variables& variables)
{
    if (!text)
        return text;
    return Replace(*text, variables);
}

} // namespace Quorvel::Core
