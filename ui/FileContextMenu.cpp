/*
 * Builds a two-item menu and turns the Delete item red by adjusting each item's style option.
 */
#include "FileContextMenu.h"

#include <QStyleOptionMenuItem>

using namespace Qt::StringLiterals;

namespace Quorvel::UI {

FileContextMenu::FileContextMenu(QWidget* parent)
    : QMenu(parent)
{
    setObjectName(u"fileContextMenu"_s);
    RenameAction = addAction(u"Rename"_s);
    DeleteAction = addAction(u"Delete"_s);
}

void FileContextMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    // The base fills the option first; the palette is then overridden in all three text roles, so
    // the item is red whichever of these roles the style reads.
    QMenu::initStyleOption(option, action);
    if (action == DeleteAction) {
        const QColor red(0xFF, 0x00, 0x00);
        option->palette.setColor(QPalette::Text, red);
        option->palette.setColor(QPalette::WindowText, red);
        option->palette.setColor(QPalette::ButtonText, red);
    }
}

} // namespace Quorvel::UI
