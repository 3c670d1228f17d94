#include "MonospaceFont.h"

#include <QFontDatabase>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace Quorvel::UI {

QFont MonospaceFont::Create(int pixelSize)
{
    // Name the system's fixed font explicitly: a style hint alone lets
    // fontconfig substitute a proportional family for an unknown one.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont font(u"Consolas"_s);
    font.setFamilies({u"Consolas"_s, fixed.family(), u"DejaVu Sans Mono"_s, u"monospace"_s});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace Quorvel::UI
