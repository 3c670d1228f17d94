#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdlib>

// Ends the process right after the first paint of any widget, without the
// tear-down, so a whole-process timing covers start-up up to the first frame
// and nothing after it (such as Quorvel loading libcurl once it has painted).
class FirstPaintQuit : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !_seen) {
            _seen = true;
            QTimer::singleShot(0, qApp, [] { std::_Exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool _seen = false;
};
