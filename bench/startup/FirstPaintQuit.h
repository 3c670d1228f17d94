#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

// Ends the application right after the first paint of any widget, so a
// whole-process timing covers start-up up to the first frame.
class FirstPaintQuit : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !_seen) {
            _seen = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool _seen = false;
};
