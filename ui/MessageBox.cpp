#include "MessageBox.h"

#include "ButtonStyle.h"
#include "WrappingLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Tesslark::UI {

MessageBox::MessageBox()
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(u"messageBox"_s);

    // Frame: 1-pixel border on the dark surface; its layout is the padding.
    auto* frame = new QFrame(this);
    frame->setObjectName(u"messageBoxFrame"_s);
    frame->setStyleSheet(u"#messageBoxFrame { background-color: #1E1E1E; border: 1px solid #A9A9A9; }"_s);

    // Main stack: title, message and button row, added by Show.
    _mainStack = new QVBoxLayout(frame);
    _mainStack->setContentsMargins(20, 20, 20, 20);
    _mainStack->setSpacing(20);

    // The window follows its content and cannot be resized.
    auto* windowLayout = new QVBoxLayout(this);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSizeConstraint(QLayout::SetFixedSize);
    windowLayout->addWidget(frame);
}

QFuture<MessageBoxResult> MessageBox::Show(QMainWindow* owner, const QString& title,
                                           const QString& text, int buttons)
{
    return ShowOver(owner, title, text, buttons);
}

QFuture<MessageBoxResult> MessageBox::Show(QWidget* anchor, const QString& title,
                                           const QString& text, int buttons)
{
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (window && window != anchor)
        return ShowOver(window, title, text, buttons);

    QPromise<MessageBoxResult> answer;
    answer.start();
    answer.addResult(MessageBoxResult::No);
    answer.finish();
    return answer.future();
}

QFuture<MessageBoxResult> MessageBox::ShowOver(QWidget* owner, const QString& title,
                                               const QString& text, int buttons)
{
    auto* box = new MessageBox();
    box->setParent(owner, box->windowFlags());
    box->_answer.start();

    // Title: bold and unwrapped, so a long title widens the box.
    auto* titleLabel = new QLabel(title, box);
    titleLabel->setObjectName(u"messageBoxTitle"_s);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setStyleSheet(u"color: #FFFFFF; font-weight: 700; font-size: 16px;"_s);
    box->_mainStack->addWidget(titleLabel);

    // Message: wrapped at 400 pixels, inside a word that is wider.
    auto* messageLabel = new WrappingLabel(text, box);
    messageLabel->setObjectName(u"messageBoxText"_s);
    messageLabel->setStyleSheet(u"color: #D3D3D3;"_s);
    messageLabel->setMaximumWidth(400);
    box->_mainStack->addWidget(messageLabel);

    // Button row, right-aligned.
    auto* buttonRow = new QHBoxLayout();
    buttonRow->setSpacing(10);
    buttonRow->addStretch(1);
    if (buttons == 0) {
        buttonRow->addWidget(CreateButton(u"OK"_s, true, [box] { box->Answer(MessageBoxResult::Ok); }));
    } else if (buttons == 1) {
        buttonRow->addWidget(CreateButton(u"Yes"_s, true, [box] { box->Answer(MessageBoxResult::Yes); }));
        buttonRow->addWidget(CreateButton(u"No"_s, false, [box] { box->Answer(MessageBoxResult::No); }));
    }
    box->_mainStack->addLayout(buttonRow);

    // The box itself holds the focus, not a button: a stray key answers
    // nothing, and a question that deletes is answered only on purpose. It
    // takes the focus without being a stop of the Tab chain.
    box->setFocusPolicy(Qt::ClickFocus);
    box->setFocus();

    // Window-modal over the owner and centred on it; open() never blocks.
    box->setWindowModality(Qt::WindowModal);
    box->open();
    return box->_answer.future();
}

QPushButton* MessageBox::CreateButton(const QString& text, bool isPrimary,
                                      std::function<void()> action)
{
    auto* button = new QPushButton(text);
    button->setObjectName(text.toLower() + u"Button"_s);
    button->setAutoDefault(false);
    const QColor orangeRed(0xFF, 0x45, 0x00);
    button->setStyleSheet(isPrimary ? Quorvel::UI::ButtonStyle::Flat(orangeRed, orangeRed, Qt::white)
                                    : Quorvel::UI::ButtonStyle::Flat(Qt::transparent, QColor(0x80, 0x80, 0x80), Qt::white));
    connect(button, &QPushButton::clicked, button, std::move(action));
    return button;
}

void MessageBox::Answer(MessageBoxResult result)
{
    _answer.addResult(result);
    _answer.finish();
    accept();
    deleteLater();
}

void MessageBox::keyPressEvent(QKeyEvent* event)
{
    event->ignore();
}

void MessageBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // QDialog places a box as if it had a title bar, which this one has not:
    // on X11 it would sit that much above the centre.
    const QRect owner = parentWidget()->window()->frameGeometry();
    move(owner.center() - QPoint(width() / 2, height() / 2));
    // The keys go to the box, also where the platform leaves a new window inactive.
    activateWindow();
}

} // namespace Tesslark::UI
