#include "AfterFirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace Quorvel {

AfterFirstPaint::AfterFirstPaint(QWidget* widget, std::function<void()> function)
    : QObject(widget)
    , _function(std::move(function))
{
    widget->installEventFilter(this);
}

bool AfterFirstPaint::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        // Queued, so that it runs once this paint has reached the screen.
        QTimer::singleShot(0, this, [this] {
            _function();
            deleteLater();
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Quorvel
