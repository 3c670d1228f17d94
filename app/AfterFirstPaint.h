#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace Quorvel {

// Calls a function once, right after a widget has painted for the first time.
class AfterFirstPaint : public QObject {
public:
    // Owned by widget.
    AfterFirstPaint(QWidget* widget, std::function<void()> function);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> _function;
};

} // namespace Quorvel
