#pragma once

#include <QProxyStyle>

namespace Quorvel::UI {

// The window's style: the base style, with the focus frame of FocusFrame.h
// on every control it draws that has the keyboard focus (text boxes, lists
// to choose from, buttons, tabs), where the base style's own mark is a faint
// tint of the selection colour.
class FocusFrameStyle : public QProxyStyle {
    Q_OBJECT

public:
    explicit FocusFrameStyle(QStyle* base);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

} // namespace Quorvel::UI
