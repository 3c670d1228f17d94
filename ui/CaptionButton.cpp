/*
 * Caches a push button's size hint and a rendered picture of each caption, so the font engine
 * measures and draws a given caption only once. paintEvent lets the style draw the button face
 * with the text removed, then centres the cached caption picture in the contents rectangle. Both
 * caches grow and are never cleared.
 */
#include "CaptionButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace Quorvel::UI {

QSize CaptionButton::sizeHint() const
{
    // Newline-joined key of text, font and style sheet; only a combination not seen before reaches
    // the base class's measuring.
    const QString key = text() + QChar(u'\n') + font().key() + QChar(u'\n') + styleSheet();
    const auto found = _sizeHints.constFind(key);
    if (found != _sizeHints.cend())
        return *found;
    return *_sizeHints.insert(key, QPushButton::sizeHint());
}

void CaptionButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // With the text cleared, drawControl paints only the face and frame; the caption follows as a
    // picture.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    if (caption.isEmpty())
        return;
    const QPixmap& picture = Picture(caption, option.palette.color(QPalette::ButtonText));
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // Logical size: at ratio 2, a 40x16 caption is an 80x32 pixmap drawn into 40x16.
    const QSize size = picture.deviceIndependentSize().toSize();
    painter.drawPixmap(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, size, contents), picture);
}

const QPixmap& CaptionButton::Picture(const QString& caption, const QColor& colour) const
{
    // The pixel ratio is part of the key because the pixmap is rendered at that resolution.
    const QString key = caption + QChar(u'\n') + colour.name(QColor::HexArgb) + QChar(u'\n') + font().key()
        + QChar(u'\n') + QString::number(devicePixelRatio());
    auto found = _pictures.find(key);
    if (found != _pictures.end())
        return *found;
    const QFontMetrics metrics(font());
    const QSize size = metrics.size(Qt::TextSingleLine, caption);
    const qreal ratio = devicePixelRatio();
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setFont(font());
    painter.setPen(colour);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter | Qt::TextSingleLine, caption);
    painter.end();
    // The reference points into the hash and is used at once by paintEvent, before any later
    // insert.
    return *_pictures.insert(key, picture);
}

} // namespace Quorvel::UI
