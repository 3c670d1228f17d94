/*
 * Draws a plain-text label with its own QTextLayout instead of QLabel's painting. LayOut breaks
 * the text into lines of a given width and returns their height, so heightForWidth, sizeHint and
 * paintEvent all agree on where lines break.
 */
#include "WrappingLabel.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace Tesslark::UI {

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

bool WrappingLabel::hasHeightForWidth() const
{
    return true;
}

int WrappingLabel::heightForWidth(int width) const
{
    QTextLayout layout;
    return LayOut(layout, width);
}

QSize WrappingLabel::sizeHint() const
{
    int natural = 0;
    // The natural width is the widest newline-separated line plus one pixel; for lines of 80 and
    // 120 pixels and a maximum width of 100, the hint is 100 wide and as tall as the text wrapped
    // at 100.
    for (const QString& line : text().split(u'\n'))
        natural = std::max(natural, fontMetrics().horizontalAdvance(line) + 1);
    const int width = std::min(natural, maximumWidth());
    return QSize(width, heightForWidth(width));
}

QSize WrappingLabel::minimumSizeHint() const
{
    return sizeHint();
}

void WrappingLabel::paintEvent(QPaintEvent*)
{
    QTextLayout layout;
    LayOut(layout, contentsRect().width());
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, contentsRect().topLeft());
}

int WrappingLabel::LayOut(QTextLayout& layout, int width) const
{
    QString text = this->text();
    // One layout holds the whole text, so each newline becomes a forced line break inside it.
    text.replace(u'\n', QChar::LineSeparator);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setText(text);
    layout.setFont(font());
    layout.setTextOption(option);

    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return int(std::ceil(height));
}

} // namespace Tesslark::UI
