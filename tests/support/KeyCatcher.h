#pragma once

#include <QKeyEvent>
#include <QList>
#include <QWidget>

// Stands in for the main window: records the key presses that bubble up to it,
// leaving out the modifier keys pressed on their own.
class KeyCatcher : public QWidget {
public:
    QList<QKeyCombination> Keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Meta && key != Qt::Key_Alt)
            Keys.append(event->keyCombination());
        event->accept();
    }
};
