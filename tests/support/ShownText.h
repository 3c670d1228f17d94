#pragma once

#include <QAccessible>
#include <QString>
#include <QWidget>

// The text a control shows, as a screen reader reads it out: a caption's
// mnemonic marks are not part of it, and "&&" is shown as "&".
inline QString ShownText(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}
