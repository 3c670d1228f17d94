#include "JsonSyntaxHighlighter.h"

#include <QRegularExpression>

namespace Quorvel::Core {

const QColor JsonSyntaxHighlighter::KeyColor(0x56, 0x9C, 0xD6);
const QColor JsonSyntaxHighlighter::StringColor(0xCE, 0x91, 0x78);
const QColor JsonSyntaxHighlighter::NumberColor(0xB5, 0xCE, 0xA8);
const QColor JsonSyntaxHighlighter::KeywordColor(0xC5, 0x86, 0xC0);

QList<SyntaxHighlightRange> JsonSyntaxHighlighter::Parse(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("(\".*?\")|(-?\\d+(\\.\\d+)?)|(true|false|null)"),
        QRegularExpression::UseUnicodePropertiesOption);

    QList<SyntaxHighlightRange> ranges;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QColor* color = &KeywordColor;
        if (match.capturedLength(1) > 0) {
            qsizetype next = match.capturedEnd(0);
            while (next < text.size() && text[next].isSpace())
                ++next;
            color = next < text.size() && text[next] == u':' ? &KeyColor : &StringColor;
        } else if (match.capturedLength(2) > 0) {
            color = &NumberColor;
        }
        ranges.append({color, std::int32_t(match.capturedStart(0)), std::int32_t(match.capturedLength(0))});
    }
    return ranges;
}

} // namespace Quorvel::Core
