/*
 * Turns .http text into a request model and back. Parse walks the lines once. Comment lines are
 * dropped wherever they appear, and text before the first request line is ignored. After that,
 * lines with a colon become headers until the first line without one, and from there every line is
 * body. Serialize writes a layout Parse reads again: its leading "### Request" line starts with
 * '#' and is skipped as a comment.
 */
#include "HttpFileParser.h"

#include <QList>

namespace Quorvel::Core {

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Splits at CR, LF or CR LF; a line end at the very end makes no empty last line.
QList<QStringView> SplitLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.sliced(start, i - start));
        // Example: "a\r\nb\n\nc" gives "a", "b", "", "c"; skipping the LF after a CR makes the
        // pair one line end.
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.sliced(start));
    return lines;
}

bool IsBlank(QStringView text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

} // namespace

bool HttpFileParser::IsRequestLine(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && line[i] >= u'A' && line[i] <= u'Z')
        ++i;
    if (i == 0)
        return false;
    const qsizetype afterMethod = i;
    while (i < line.size() && line[i].isSpace())
        ++i;
    if (i == afterMethod)
        return false;
    return line.sliced(i).startsWith(u"http");
}

HttpRequestModel HttpFileParser::Parse(const QString& text)
{
    HttpRequestModel request;
    QString body;
    bool requestLineFound = false;

    for (const QStringView line : SplitLines(text)) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(u"//") || trimmed.startsWith(u'#'))
            continue;

        if (!requestLineFound) {
            if (trimmed.isEmpty() || !IsRequestLine(trimmed))
                continue;
            const qsizetype space = trimmed.indexOf(u' ');
            if (space < 0)
                continue;
            request.Method = trimmed.first(space).toString();
            request.Url = trimmed.sliced(space + 1).toString();
            requestLineFound = true;
            continue;
        }

        const qsizetype colon = trimmed.indexOf(u':');
        // A blank line has no colon, so it lands in the body as a CR LF and makes body non-empty.
        // From then on, even lines with a colon, such as JSON fields, stay body, keeping their
        // indentation.
        if (!body.isEmpty() || colon < 0) {
            body += line;
            body += CrLf;
            continue;
        }

        const QString name = trimmed.first(colon).trimmed().toString();
        const QString value = trimmed.sliced(colon + 1).trimmed().toString();
        // Content-Type goes to its own field, matched in any case, and never into Headers.
        if (name.compare(u"Content-Type", Qt::CaseInsensitive) == 0)
            request.ContentType = value;
        else
            request.Headers.Set(name, value);
    }

    // Body is always set, even when empty; trimming drops the CR LF that the separating blank line
    // added.
    request.Body = body.trimmed();
    return request;
}

QString HttpFileParser::Serialize(const HttpRequestModel& request)
{
    QString text = QStringLiteral("### Request") + CrLf;
    text += request.Method + u' ' + request.Url + CrLf;
    // Written even for a request without a body.
    text += QStringLiteral("Content-Type: ") + request.ContentType + CrLf;
    for (const auto& [name, value] : request.Headers)
        text += name + QStringLiteral(": ") + value + CrLf;
    // A body of only white space is left out; Parse would trim it to empty anyway.
    if (request.Body && !IsBlank(*request.Body))
        text += CrLf + *request.Body + CrLf;
    return text;
}

QString HttpFileParser::NewFileTemplate(const QString& fileName)
{
    return QStringLiteral("### ") + fileName + u'\n'
        + QStringLiteral("GET ") + QStringLiteral(QUORVEL_SAMPLE_URL) + u'\n';
}

} // namespace Quorvel::Core
