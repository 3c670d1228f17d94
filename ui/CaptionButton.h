#pragma once

#include <QHash>
#include <QPixmap>
#include <QPushButton>
#include <QSize>
#include <QString>

namespace Quorvel::UI {

// A push button that lays out and draws each of its captions once. A colour
// emoji in a caption (the send button's) is a bitmap that the font engine
// decodes anew every time the text is measured or drawn, which made each
// switch between send and cancel cost about a millisecond.
class CaptionButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QPixmap& Picture(const QString& caption, const QColor& colour) const;

    // Keyed by everything that shapes them, so that nothing has to clear them.
    mutable QHash<QString, QSize> _sizeHints;
    mutable QHash<QString, QPixmap> _pictures;
};

} // namespace Quorvel::UI
