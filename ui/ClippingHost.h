#pragma once

#include <QWidget>

namespace Quorvel::UI {

// Holds one widget and lays it out at the host's size, but never smaller
// than the widget's minimum: where the host has less room, the widget is cut
// off at the host's edges, as a window cuts off what does not fit, instead
// of being squeezed until its controls lie over one another or over their
// neighbours. The host itself asks for no minimum size.
class ClippingHost : public QWidget {
    Q_OBJECT

public:
    explicit ClippingHost(QWidget* content, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOutContent();

    QWidget* _content;
};

} // namespace Quorvel::UI
