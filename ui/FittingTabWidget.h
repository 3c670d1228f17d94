#pragma once

#include <QTabWidget>

namespace Quorvel::UI {

// A tab widget as tall as the page it shows; Qt's own is as tall as its
// tallest page, whichever is shown.
class FittingTabWidget : public QTabWidget {
    Q_OBJECT

public:
    explicit FittingTabWidget(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // Never more than the shown page needs.
    QSize minimumSizeHint() const override;
};

} // namespace Quorvel::UI
