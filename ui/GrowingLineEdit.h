#pragma once

#include <QLineEdit>

namespace Quorvel::UI {

// A line edit that asks for the width of its text, never less than its
// minimum width; a layout with less room to give shrinks it back to that.
// The text is measured once per change, and only as far as a screen could
// show it, so a pasted megabyte costs what it costs a plain QLineEdit.
class GrowingLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit GrowingLineEdit(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void MeasureText();

    // The text's advance, or a little more than the widest screen when the
    // text is wider still.
    int _textWidth = 0;
};

} // namespace Quorvel::UI
