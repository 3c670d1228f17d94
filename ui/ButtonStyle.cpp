#include "ButtonStyle.h"

using namespace Qt::StringLiterals;

namespace Quorvel::UI {

namespace {

QString Css(const QColor& colour)
{
    return colour.name(QColor::HexArgb);
}

// A fifth of the way towards target; a see-through face gets a veil of target instead.
QColor Towards(const QColor& colour, const QColor& target)
{
    if (colour.alpha() == 0)
        return QColor(target.red(), target.green(), target.blue(), 0x33);
    auto mix = [](int from, int to) { return from + (to - from) / 5; };
    return QColor(mix(colour.red(), target.red()), mix(colour.green(), target.green()),
                  mix(colour.blue(), target.blue()), colour.alpha());
}

} // namespace

QString ButtonStyle::Flat(const QColor& face, const QColor& border, const QColor& text)
{
    // The focus turns the two-pixel border white: it stands out from the
    // dark and saturated faces these buttons have, and from dark surfaces.
    return uR"(QPushButton { color: %1; background-color: %2; border: 2px solid %3; padding: 4px 14px; }
QPushButton:hover { background-color: %4; }
QPushButton:pressed { background-color: %5; }
QPushButton:focus { border-color: #FFFFFF; })"_s
        .arg(Css(text), Css(face), Css(border), Css(Towards(face, Qt::white)), Css(Towards(face, Qt::black)));
}

} // namespace Quorvel::UI
