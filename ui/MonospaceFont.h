#pragma once

#include <QFont>

namespace Quorvel::UI {

// The "Consolas" family at a pixel size, falling back to an installed
// monospaced family where Consolas is missing (as on most Linux desktops).
class MonospaceFont {
public:
    static QFont Create(int pixelSize);
};

} // namespace Quorvel::UI
