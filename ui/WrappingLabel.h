#pragma once

#include <QLabel>

class QTextLayout;

namespace Tesslark::UI {

// A plain-text label that wraps at word boundaries and, where a word is wider
// than the label, inside the word: no part of the text is ever cut off. Its
// width follows the text up to the maximum width.
class WrappingLabel : public QLabel {
    Q_OBJECT

public:
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out in lines of width; returns the height it takes.
    int LayOut(QTextLayout& layout, int width) const;
};

} // namespace Tesslark::UI
