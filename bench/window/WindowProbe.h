#pragma once

// Measures a whole window from inside its own process, the way a user feels
// it: a timer that asks to run every millisecond on the UI thread shows the
// longest time the event loop was kept busy, and the end of the first repaint
// after a response has arrived tells when the user sees it.
//
// Each run prints one line per send: "response_ms=<key press to painted
// response> stall_ms=<longest UI gap from the key press until 50 ms after
// that paint> stall_at_ms=<when that gap began, from the key press>".

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

// The command line that every window benchmark takes: URL DELAY_MS SENDS,
// DELAY_MS being the time between the first paint and the first key press.
struct WindowBenchArguments {
    QString Url;
    int DelayMs = 0;
    int Sends = 0;

    static std::optional<WindowBenchArguments> Parse(int argc, char** argv)
    {
        if (argc != 4) {
            std::fprintf(stderr, "usage: %s URL DELAY_MS SENDS\n", argv[0]);
            return std::nullopt;
        }
        return WindowBenchArguments{QString::fromLocal8Bit(argv[1]), std::atoi(argv[2]), std::atoi(argv[3])};
    }
};

class WindowProbe : public QObject {
public:
    explicit WindowProbe(QWidget* window)
        : _window(window)
    {
        _ticker.setTimerType(Qt::PreciseTimer);
        _ticker.setInterval(1);
        connect(&_ticker, &QTimer::timeout, this, [this] { Tick(); });
        window->installEventFilter(this);
    }

    // Waits until the window has painted once, then for delayMs more.
    void WaitUntilShown(int delayMs)
    {
        RunUntil([this] { return _painted; });
        Idle(delayMs);
    }

    // Sends through send (which presses the key), waits for the repaint that
    // follows done() turning true, and prints the figures of that send.
    void Measure(const std::function<void()>& send, const std::function<bool()>& done)
    {
        _longestGapNs = 0;
        _longestGapAtNs = 0;
        _sincePress.start();
        _sinceTick.start();
        _ticker.start();
        _done = done;
        _paintedAfterDone = false;
        send();
        RunUntil([this] { return _paintedAfterDone; });
        const double responseMs = _sincePress.nsecsElapsed() / 1e6;
        _done = nullptr;
        Idle(50);
        Tick();
        _ticker.stop();
        std::printf("response_ms=%.3f stall_ms=%.3f stall_at_ms=%.1f\n", responseMs, _longestGapNs / 1e6,
                    _longestGapAtNs / 1e6);
        std::fflush(stdout);
    }

    // Waits for the first paint and the delay, then sends the URL the given
    // number of times by Enter in urlBox, each measured until busy() has
    // turned true and false again and the window has painted.
    void MeasureSends(const WindowBenchArguments& arguments, QLineEdit* urlBox, const std::function<bool()>& busy)
    {
        WaitUntilShown(arguments.DelayMs);
        for (int i = 0; i < arguments.Sends; ++i) {
            urlBox->setText(arguments.Url);
            bool started = false;
            Measure(
                [&] {
                    QTest::keyClick(urlBox, Qt::Key_Return);
                    started = busy();
                },
                [&] { return started && !busy(); });
        }
    }

    void Idle(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Repaints, and with them the paint events, come from the window's
        // update requests: handling one here tells when its paint has ended.
        if (watched == _window && event->type() == QEvent::UpdateRequest) {
            const bool after = _done && _done();
            // QObject::event is public and dispatches to the widget's own.
            static_cast<QObject*>(_window)->event(event);
            _painted = true;
            if (after)
                _paintedAfterDone = true;
            if (_loop)
                _loop->quit();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Tick()
    {
        const qint64 gap = _sinceTick.nsecsElapsed();
        if (gap > _longestGapNs) {
            _longestGapNs = gap;
            _longestGapAtNs = _sincePress.nsecsElapsed() - gap;
        }
        _sinceTick.restart();
    }

    void RunUntil(const std::function<bool()>& condition)
    {
        while (!condition()) {
            QEventLoop loop;
            _loop = &loop;
            QTimer poll;
            connect(&poll, &QTimer::timeout, &loop, &QEventLoop::quit);
            poll.start(5);
            loop.exec();
            _loop = nullptr;
        }
    }

    QWidget* _window;
    QTimer _ticker;
    QElapsedTimer _sinceTick;
    QElapsedTimer _sincePress;
    qint64 _longestGapNs = 0;
    qint64 _longestGapAtNs = 0;
    std::function<bool()> _done;
    bool _painted = false;
    bool _paintedAfterDone = false;
    QEventLoop* _loop = nullptr;
};
