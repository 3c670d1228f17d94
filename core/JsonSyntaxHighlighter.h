#pragma once

#include "SyntaxHighlightRange.h"

#include <QColor>
#include <QList>
#include <QString>

namespace Quorvel::Core {

// Splits JSON-like text into coloured token ranges without parsing it: any
// text is accepted and the ranges come in increasing, non-overlapping order.
class JsonSyntaxHighlighter {
public:
    static const QColor KeyColor;
    static const QColor StringColor;
    static const QColor NumberColor;
    static const QColor KeywordColor;

    static QList<SyntaxHighlightRange> Parse(const QString& text);
};

} // namespace Quorvel::Core
