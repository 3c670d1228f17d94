#pragma once

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRect>

namespace Quorvel::UI {

// The frame that marks the control with the keyboard focus: two pixels
// wide, drawn inside the control's own rectangle, in a colour that stands
// out at least 3:1 from the surface it is drawn on.
class FocusFrame {
public:
    static constexpr int Width = 2;
    // On the theme's light surfaces: white fields, grey buttons and frames.
    static inline const QColor OnLight = QColor(0x17, 0x4E, 0xA6);
    // On the dark and coloured surfaces of the window's own colours.
    static inline const QColor OnDark = QColor(0xFF, 0xFF, 0xFF);

    static void Draw(QPainter* painter, const QRect& rect, const QColor& colour, qreal radius = 0)
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, radius > 0);
        painter->setPen(QPen(colour, Width));
        painter->setBrush(Qt::NoBrush);
        const qreal inset = Width / 2.0;
        const QRectF frame = QRectF(rect).adjusted(inset, inset, -inset, -inset);
        if (radius > 0)
            painter->drawRoundedRect(frame, radius, radius);
        else
            painter->drawRect(frame);
        painter->restore();
    }
};

} // namespace Quorvel::UI
