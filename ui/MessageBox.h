#pragma once

#include "MessageBoxResult.h"

#include <QDialog>
#include <QFuture>
#include <QPromise>

#include <functional>

class QMainWindow;
class QPushButton;
class QVBoxLayout;

namespace Tesslark::UI {

// A small frameless notice or yes/no question, window-modal over its owner.
// Show returns at once; the answer completes only when a button is clicked.
// A box closed any other way only hides and its answer stays pending, so a
// caller waiting on it never continues.
class MessageBox : public QDialog {
    Q_OBJECT

public:
    // buttons: 0 shows "OK", 1 shows "Yes" and "No", anything else no button.
    static QFuture<MessageBoxResult> Show(QMainWindow* owner, const QString& title,
                                          const QString& text, int buttons);

    // Shows the box over the window that holds anchor; an anchor that lies in
    // no window gets No at once and no box is shown.
    static QFuture<MessageBoxResult> Show(QWidget* anchor, const QString& title,
                                          const QString& text, int buttons);

protected:
    // The box has no keys of its own: Escape neither answers nor closes it,
    // and Enter presses no default button.
    void keyPressEvent(QKeyEvent* event) override;
    // Centres the box over its owner.
    void showEvent(QShowEvent* event) override;

private:
    MessageBox();

    static QFuture<MessageBoxResult> ShowOver(QWidget* owner, const QString& title,
                                              const QString& text, int buttons);
    static QPushButton* CreateButton(const QString& text, bool isPrimary,
                                     std::function<void()> action);

    void Answer(MessageBoxResult result);

    QVBoxLayout* _mainStack;
    QPromise<MessageBoxResult> _answer;
};

} // namespace Tesslark::UI
