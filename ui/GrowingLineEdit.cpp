#include "GrowingLineEdit.h"

#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace Quorvel::UI {

namespace {

// The room QLineEdit keeps on each side of its text, inside the text margins.
constexpr int TextPadding = 2;
// The first prefix measured; each next one is twice as long.
constexpr qsizetype FirstPrefix = 256;

} // namespace

GrowingLineEdit::GrowingLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    connect(this, &QLineEdit::textChanged, this, &GrowingLineEdit::MeasureText);
}

void GrowingLineEdit::MeasureText()
{
    // Prefixes of growing length, until one is wider than any screen can
    // show or the whole text has been measured.
    const QString content = text();
    const int widest = screen() ? screen()->virtualGeometry().width() : 4096;
    int width = 0;
    for (qsizetype length = FirstPrefix;; length *= 2) {
        qsizetype end = std::min(length, content.size());
        if (end < content.size() && content.at(end - 1).isHighSurrogate())
            ++end;
        // A copy of the prefix: measuring part of a string lays out all of it.
        width = fontMetrics().horizontalAdvance(content.first(end));
        if (end == content.size() || width > widest)
            break;
    }
    width = std::min(width, widest + 1);
    if (width != _textWidth) {
        _textWidth = width;
        updateGeometry();
    }
}

QSize GrowingLineEdit::sizeHint() const
{
    const QSize hint = QLineEdit::sizeHint();
    const QMargins margins = textMargins() + contentsMargins();
    // The text, the padding beside it and the cursor after its last character.
    const int textWidth = _textWidth + 2 * TextPadding + margins.left() + margins.right() + 1;
    QStyleOptionFrame option;
    initStyleOption(&option);
    const int width = style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(textWidth, hint.height()), this)
                          .width();
    return QSize(std::max(width, minimumWidth()), hint.height());
}

void GrowingLineEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        MeasureText();
}

} // namespace Quorvel::UI
