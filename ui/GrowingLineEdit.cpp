#include "GrowingLineEdit.h"

#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace Quorvel::UI {

namespace {

// The room QLineEdit keeps on each side of its text, inside the text margins.
constexpr int TextPadding = 2;

} // namespace

GrowingLineEdit::GrowingLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    connect(this, &QLineEdit::textChanged, this, &QWidget::updateGeometry);
}

QSize GrowingLineEdit::sizeHint() const
{
    const QSize hint = QLineEdit::sizeHint();
    const QMargins margins = textMargins() + contentsMargins();
    // The text, the padding beside it and the cursor after its last character.
    const int textWidth = fontMetrics().horizontalAdvance(text()) + 2 * TextPadding + margins.left()
        + margins.right() + 1;
    QStyleOptionFrame option;
    initStyleOption(&option);
    const int width = style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(textWidth, hint.height()), this)
                          .width();
    return QSize(std::max(width, minimumWidth()), hint.height());
}

} // namespace Quorvel::UI
