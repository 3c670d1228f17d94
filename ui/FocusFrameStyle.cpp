#include "FocusFrameStyle.h"

#include "FocusFrame.h"

#include <QAbstractScrollArea>
#include <QStyleOption>
#include <QWidget>

namespace Quorvel::UI {

namespace {

// The base style rounds its fields and buttons by about this much.
constexpr qreal Rounding = 2;

bool HasFocus(const QStyleOption* option)
{
    return option->state & QStyle::State_HasFocus;
}

// Inside the base style's one-pixel border, on the control's light face,
// whatever surface the control stands on.
void DrawWithin(QPainter* painter, const QRect& bordered)
{
    FocusFrame::Draw(painter, bordered.adjusted(1, 1, -1, -1), FocusFrame::OnLight, Rounding);
}

} // namespace

FocusFrameStyle::FocusFrameStyle(QStyle* base)
    : QProxyStyle(base)
{
}

void FocusFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const
{
    switch (element) {
    case PE_FrameFocusRect:
        // Tabs and list entries: the frame in place of the base style's.
        FocusFrame::Draw(painter, option->rect, FocusFrame::OnLight);
        return;
    case PE_PanelLineEdit:
    case PE_PanelButtonCommand:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (HasFocus(option))
            DrawWithin(painter, option->rect);
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void FocusFrameStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    // The base style marks a focused tab not at all. A framed text area (the
    // body editor) is told of its focus by its widget, and shows only its
    // frame around the part it scrolls: the frame is drawn over it.
    if (element == CE_TabBarTabLabel && HasFocus(option)) {
        DrawWithin(painter, option->rect);
        return;
    }
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    const bool framedArea = element == CE_ShapedFrame && frame && frame->frameShape != QFrame::NoFrame
        && qobject_cast<const QAbstractScrollArea*>(widget);
    if (framedArea && widget->hasFocus())
        FocusFrame::Draw(painter, option->rect, FocusFrame::OnLight);
}

void FocusFrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                         QPainter* painter, const QWidget* widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ComboBox && HasFocus(option))
        DrawWithin(painter, option->rect);
}

} // namespace Quorvel::UI
