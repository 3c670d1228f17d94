#pragma once

#include <QColor>
#include <QString>

namespace Quorvel::UI {

// Style sheets for buttons drawn flat in fixed colours: the face exactly its
// colour at rest, lighter under the pointer, darker while pressed, and a
// two-pixel white border while the button has the keyboard focus.
class ButtonStyle {
public:
    static QString Flat(const QColor& face, const QColor& border, const QColor& text);
};

} // namespace Quorvel::UI
