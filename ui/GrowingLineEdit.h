#pragma once

#include <QLineEdit>

namespace Quorvel::UI {

// A line edit that asks for the width of its whole text, never less than its
// minimum width; a layout with less room to give shrinks it back to that.
class GrowingLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit GrowingLineEdit(QWidget* parent = nullptr);

    QSize sizeHint() const override;
};

} // namespace Quorvel::UI
