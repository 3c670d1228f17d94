#include "FittingTabWidget.h"

#include <algorithm>

namespace Quorvel::UI {

FittingTabWidget::FittingTabWidget(QWidget* parent)
    : QTabWidget(parent)
{
    connect(this, &QTabWidget::currentChanged, this, &QWidget::updateGeometry);
}

QSize FittingTabWidget::sizeHint() const
{
    // Qt's hint is the tab bar and frame around the tallest page: swap that
    // page's height for the shown one's.
    QSize hint = QTabWidget::sizeHint();
    const QWidget* shown = currentWidget();
    if (!shown)
        return hint;
    int tallest = 0;
    for (int i = 0; i < count(); ++i)
        tallest = std::max(tallest, widget(i)->sizeHint().height());
    hint.setHeight(hint.height() - tallest + std::max(shown->sizeHint().height(), 0));
    return hint;
}

QSize FittingTabWidget::minimumSizeHint() const
{
    QSize minimum = QTabWidget::minimumSizeHint();
    minimum.setHeight(std::min(minimum.height(), sizeHint().height()));
    return minimum;
}

} // namespace Quorvel::UI
