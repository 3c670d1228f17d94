/*
 * Gives one widget the host's size but never less than the widget's effective minimum.
 * LayOutContent runs again on every resize and on every layout request.
 */
#include "ClippingHost.h"

#include <QEvent>

#include <algorithm>

namespace Quorvel::UI {

ClippingHost::ClippingHost(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , _content(content)
{
    _content->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize ClippingHost::sizeHint() const
{
    return _content->sizeHint();
}

QSize ClippingHost::minimumSizeHint() const
{
    // Zero lets the enclosing layout shrink the host freely.
    return QSize(0, 0);
}

bool ClippingHost::event(QEvent* event)
{
    // The content's size hints changed: place it again, and tell the layout
    // that holds the host.
    if (event->type() == QEvent::LayoutRequest) {
        LayOutContent();
        updateGeometry();
    }
    return QWidget::event(event);
}

void ClippingHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOutContent();
}

void ClippingHost::LayOutContent()
{
    // Host 100x50, content minimum 150x40: the content gets 150x50, and its right 50 pixels are
    // cut off.
    QSize least = _content->minimumSizeHint().expandedTo(_content->minimumSize());
    least = least.boundedTo(_content->maximumSize());
    _content->setGeometry(0, 0, std::max(width(), least.width()), std::max(height(), least.height()));
}

} // namespace Quorvel::UI
