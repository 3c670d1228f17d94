/*
 * Exercises MessageBox::Show, which opens a window-modal box over an owner and returns a QFuture
 * that finishes only when one of the box's buttons is clicked. Each test finds the open box as the
 * application's active modal widget, and finds its buttons by caption or by x position. It then
 * checks the answers, modality, drawn pixels, text wrapping, focus, and what happens when the box
 * closes some other way. The fixture builds a new 800 by 600 main window whose central widget is a
 * push button; clicks on that button show whether the owner takes input. The buttons argument
 * picks the set: 0 gives OK, 1 gives Yes and No, and 2 or -1 give no buttons.
 */
#include "MessageBox.h"

#include "../support/QtPrinters.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using Tesslark::UI::MessageBox;
using Tesslark::UI::MessageBoxResult;

namespace {

// Pixels of text drawn on the box's dark surface.
int InkPixels(const QImage& image)
{
    // Counts the pixels whose HSL lightness is above 100 out of 255, so a dark background counts
    // as 0 and light text counts as ink.
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += image.pixelColor(x, y).lightness() > 100 ? 1 : 0;
    return ink;
}

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _owner = std::make_unique<QMainWindow>();
        _owner->resize(800, 600);
        _ownerButton = new QPushButton(u"Behind"_s, _owner.get());
        _owner->setCentralWidget(_ownerButton);
        _owner->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(_owner.get()));
    }

    // The box that is open over the owner, found as a person would see it.
    static MessageBox* OpenBox()
    {
        // A window-modal box counts as the active modal widget, so it can be found without a
        // pointer from Show, which returns only a future.
        return qobject_cast<MessageBox*>(QApplication::activeModalWidget());
    }

    // Button texts from left to right.
    static QStringList ButtonTexts(MessageBox* box)
    {
        QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
        // findChildren order is unspecified, so the buttons are sorted by x to get left-to-right
        // order.
        std::sort(buttons.begin(), buttons.end(),
                  [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        QStringList texts;
        for (QPushButton* button : buttons)
            texts.append(button->text());
        return texts;
    }

    static QPushButton* Button(MessageBox* box, const QString& text)
    {
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text() == text)
                return button;
        // Returns nullptr when no button has exactly that caption.
        return nullptr;
    }

    std::unique_ptr<QMainWindow> _owner;
    QPushButton* _ownerButton = nullptr;
};

// One row of the answer table: the buttons code passed to Show, the captions expected from left to
// right, the caption to click, and the result the future must hold.
struct AnswerCase {
    int buttons;
    QStringList shown;
    QString clicked;
    MessageBoxResult expected;
};

TEST_F(MessageBoxTest, EachButtonAnswersOnceAndClosesTheBox)
{
    const AnswerCase cases[] = {
        {0, {u"OK"_s}, u"OK"_s, MessageBoxResult::Ok},
        {1, {u"Yes"_s, u"No"_s}, u"Yes"_s, MessageBoxResult::Yes},
        {1, {u"Yes"_s, u"No"_s}, u"No"_s, MessageBoxResult::No},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.clicked.toStdString());
        QFuture<MessageBoxResult> answer = MessageBox::Show(_owner.get(), u"Title"_s, u"Text"_s, c.buttons);
        std::optional<MessageBoxResult> continued;
        // The continuation is attached with the owner as context, so it runs through the event
        // loop. It is checked only after QTRY_VERIFY has spun that loop.
        answer.then(_owner.get(), [&continued](MessageBoxResult result) { continued = result; });

        // A QPointer turns null once the box is deleted, which is how the test sees the box go
        // away after the click.
        QPointer<MessageBox> box = OpenBox();
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(ButtonTexts(box), c.shown);
        EXPECT_EQ(box->findChild<QLabel*>(u"messageBoxTitle"_s)->text(), u"Title"_s);
        EXPECT_EQ(box->findChild<QLabel*>(u"messageBoxText"_s)->text(), u"Text"_s);
        // No answer exists before a button is clicked.
        EXPECT_FALSE(answer.isFinished());

        QTest::mouseClick(Button(box, c.clicked), Qt::LeftButton);
        // The future is already finished when the click returns, before any further turn of the
        // event loop.
        ASSERT_TRUE(answer.isFinished());
        EXPECT_EQ(answer.result(), c.expected);
        // The box is deleted later than the answer, so the test waits for the pointer to clear.
        QTRY_VERIFY(box.isNull());
        EXPECT_EQ(continued, c.expected);
        // Once the box is gone, no modal widget is left to block the owner.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(MessageBoxTest, IsAFramelessWindowModalBoxCentredOverItsOwner)
{
    QFuture<MessageBoxResult> answer = MessageBox::Show(_owner.get(), u"Title"_s, u"Text"_s, 0);
    MessageBox* box = OpenBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->parentWidget(), _owner.get());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(box->windowFlags().testFlag(Qt::FramelessWindowHint));
    // Rounding can shift the centres, so a Manhattan distance of up to 2 pixels is allowed.
    EXPECT_LE((box->frameGeometry().center() - _owner->frameGeometry().center()).manhattanLength(), 2);

    // The owner takes no input while the box is open.
    QSignalSpy ownerClicks(_ownerButton, &QPushButton::clicked);
    // The click is sent to the owner's window handle at the button's centre, so it goes through
    // window-level modal blocking instead of straight to the button.
    QTest::mouseClick(_owner->windowHandle(), Qt::LeftButton, {}, _ownerButton->geometry().center());
    EXPECT_EQ(ownerClicks.count(), 0);

    // Border, surface and the two button looks, as drawn.
    QTest::mouseClick(Button(box, u"OK"_s), Qt::LeftButton);
    EXPECT_TRUE(answer.isFinished());
    QTest::mouseClick(_owner->windowHandle(), Qt::LeftButton, {}, _ownerButton->geometry().center());
    // The same click reaches the owner's button once the box has answered, so the earlier block
    // came from the box.
    EXPECT_EQ(ownerClicks.count(), 1);

    MessageBox::Show(_owner.get(), u"Delete?"_s, u"Sure?"_s, 1);
    box = OpenBox();
    ASSERT_TRUE(box);
    const QImage boxImage = box->grab().toImage();
    // Pixel (0,0) lies on the box's border, and (5,5) lies inside it on the surface.
    EXPECT_EQ(boxImage.pixelColor(0, 0), QColor(0xA9, 0xA9, 0xA9));
    EXPECT_EQ(boxImage.pixelColor(5, 5), QColor(0x1E, 0x1E, 0x1E));
    auto pixel = [&](const QString& button, QPoint at) {
        return boxImage.pixelColor(Button(box, button)->mapTo(box, at));
    };
    // Yes is filled to its edge in one colour. No has a border of another colour around a face
    // that matches the box surface.
    EXPECT_EQ(pixel(u"Yes"_s, {0, 0}), QColor(0xFF, 0x45, 0x00));
    EXPECT_EQ(pixel(u"Yes"_s, {3, 3}), QColor(0xFF, 0x45, 0x00));
    EXPECT_EQ(pixel(u"No"_s, {0, 0}), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(pixel(u"No"_s, {3, 3}), QColor(0x1E, 0x1E, 0x1E));
    // The second box is answered so that it does not stay open after the test.
    QTest::mouseClick(Button(box, u"No"_s), Qt::LeftButton);
}

TEST_F(MessageBoxTest, ButtonsShowWhenThePointerIsOverThemAndWhenPressed)
{
    MessageBox::Show(_owner.get(), u"Delete?"_s, u"Sure?"_s, 1);
    MessageBox* box = OpenBox();
    ASSERT_TRUE(box);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    // The offscreen platform hands the pointer to the owner beneath the box;
    // the run on X11 sees it reach the buttons.
    const bool pointerReachesTheBox = QGuiApplication::platformName() != u"offscreen"_s;
    const std::pair<QString, QColor> faces[] = {{u"Yes"_s, QColor(0xFF, 0x45, 0x00)}, {u"No"_s, QColor(0x1E, 0x1E, 0x1E)}};
    for (const auto& [name, colour] : faces) {
        SCOPED_TRACE(name.toStdString());
        QPushButton* button = Button(box, name);
        // Samples the face at (3,3), inside any border, from a new grab each time so that it shows
        // the current state.
        auto face = [&] { return box->grab().toImage().pixelColor(button->mapTo(box, QPoint(3, 3))); };
        // Moving onto the title takes the pointer off both buttons, so the face shows its resting
        // look.
        QTest::mouseMove(box->findChild<QLabel*>(u"messageBoxTitle"_s));
        EXPECT_EQ(face(), colour);

        if (pointerReachesTheBox) {
            QTest::mouseMove(button);
            // underMouse changes only once the enter event has been handled, so the test waits for
            // it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return button->underMouse(); }));
            EXPECT_NE(face(), colour);
        }
        // setDown shows the pressed look without clicking, so no answer is given.
        button->setDown(true);
        EXPECT_NE(face(), colour);
        button->setDown(false);
    }
    QTest::mouseClick(Button(box, u"No"_s), Qt::LeftButton);
}

TEST_F(MessageBoxTest, WrapsALongMessageButNotALongTitle)
{
    // Sixty words make 300 characters, far wider than the 400-pixel message width.
    const QString words = u"word "_s.repeated(60);
    MessageBox::Show(_owner.get(), u"Short"_s, words, 0);
    MessageBox* box = OpenBox();
    ASSERT_TRUE(box);
    auto* message = box->findChild<QLabel*>(u"messageBoxText"_s);
    EXPECT_LE(message->width(), 400);
    // A height of more than three lines shows that the message wrapped.
    EXPECT_GT(message->height(), 3 * message->fontMetrics().height());
    QTest::mouseClick(Button(box, u"OK"_s), Qt::LeftButton);

    MessageBox::Show(_owner.get(), words, u"Short"_s, 0);
    box = OpenBox();
    ASSERT_TRUE(box);
    auto* title = box->findChild<QLabel*>(u"messageBoxTitle"_s);
    // A long title widens the box past 400 pixels instead of wrapping, and stays under two lines
    // high.
    EXPECT_GT(box->width(), 400);
    EXPECT_LT(title->height(), 2 * title->fontMetrics().height());
    QTest::mouseClick(Button(box, u"OK"_s), Qt::LeftButton);

    // A message that fits in 400 pixels keeps each of its lines whole.
    MessageBox::Show(_owner.get(), u"Confirm Delete"_s,
                     u"Are you sure you want to delete 'missing.http'?\nThis action cannot be undone."_s, 1);
    box = OpenBox();
    ASSERT_TRUE(box);
    message = box->findChild<QLabel*>(u"messageBoxText"_s);
    // Fewer than three lines means the two explicit lines were not broken any further.
    EXPECT_LT(message->height(), 3 * message->fontMetrics().height());
    QTest::mouseClick(Button(box, u"No"_s), Qt::LeftButton);
}

TEST_F(MessageBoxTest, AWordWiderThanTheBoxWrapsInsideIt)
{
    // The repeated name has no spaces, so wrapping at word breaks alone could not fit it into 400
    // pixels.
    const QString name = u"AFileNameFarTooLongForOneLineOfTheBox"_s.repeated(4) + u".http"_s;
    const QString text = u"The file '"_s + name + u"' already exists and cannot be created."_s;
    MessageBox::Show(_owner.get(), u"Error"_s, text, 0);
    MessageBox* box = OpenBox();
    ASSERT_TRUE(box);
    auto* message = box->findChild<QLabel*>(u"messageBoxText"_s);
    EXPECT_EQ(message->text(), text);
    EXPECT_LE(message->width(), 400);

    // As much of the text is drawn as on one unbounded line: nothing is cut off.
    const QImage shown = box->grab().toImage().copy(message->geometry().translated(message->parentWidget()->mapTo(box, QPoint())));
    // A reference line, 20 pixels wider than the text and drawn with the label's font on the
    // surface colour with a light pen, so none of the text is clipped.
    QImage oneLine(message->fontMetrics().horizontalAdvance(text) + 20, 2 * message->fontMetrics().height(),
                   QImage::Format_RGB32);
    oneLine.fill(QColor(0x1E, 0x1E, 0x1E));
    QPainter painter(&oneLine);
    painter.setFont(message->font());
    painter.setPen(QColor(0xD3, 0xD3, 0xD3));
    painter.drawText(QPoint(10, message->fontMetrics().ascent()), text);
    painter.end();
    // The wrapped label's ink must be within 10 percent of the one-line reference, so dropped
    // characters would pull the ratio below 0.9.
    EXPECT_NEAR(double(InkPixels(shown)) / InkPixels(oneLine), 1.0, 0.1);
    QTest::mouseClick(Button(box, u"OK"_s), Qt::LeftButton);
}

TEST_F(MessageBoxTest, NoButtonHasTheFocusWhenTheBoxOpens)
{
    QFuture<MessageBoxResult> answer = MessageBox::Show(_owner.get(), u"Confirm Delete"_s, u"Sure?"_s, 1);
    MessageBox* box = OpenBox();
    ASSERT_TRUE(box);
    // Focus is checked only once the box is the active window, since until then the focus widget
    // may still be in the owner.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == box; }));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    // Some widget has focus, but it is not a button, so Space or Return cannot press one.
    EXPECT_FALSE(qobject_cast<QPushButton*>(focused));

    // A stray key answers nothing; a deliberate Tab, then Space, does.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Y})
        QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_FALSE(answer.isFinished());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The first Tab lands on Yes.
    EXPECT_EQ(QApplication::focusWidget(), Button(box, u"Yes"_s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(answer.isFinished());
    EXPECT_EQ(answer.result(), MessageBoxResult::Yes);
}

TEST_F(MessageBoxTest, ABoxClosedWithoutAButtonNeverAnswers)
{
    // The continuation's context outlives the owner, so only the box decides.
    QObject caller;
    // Counts continuations over all three boxes, and must stay 0.
    int continuations = 0;
    std::vector<QFuture<MessageBoxResult>> answers;
    // 1 gives Yes and No; 2 and -1 give boxes without any buttons.
    for (int buttons : {1, 2, -1}) {
        SCOPED_TRACE(buttons);
        QFuture<MessageBoxResult> answer = MessageBox::Show(_owner.get(), u"Title"_s, u"Text"_s, buttons);
        answer.then(&caller, [&continuations](MessageBoxResult) { ++continuations; });
        QPointer<MessageBox> box = OpenBox();
        ASSERT_TRUE(box);
        if (buttons != 1) {
            EXPECT_TRUE(box->findChildren<QPushButton*>().isEmpty());
        }

        // Escape is no answer and does not even close the box.
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_TRUE(box->isVisible());
        box->close();
        // processEvents lets the close take effect before visibility is checked.
        QCoreApplication::processEvents();
        EXPECT_FALSE(box->isVisible());
        // Closing is not an answer, so the future stays unfinished.
        EXPECT_FALSE(answer.isFinished());
        // Each future is kept so that it is still held when the owner goes away.
        answers.push_back(answer);
    }
    EXPECT_EQ(continuations, 0);

    // The owner's end takes its boxes with it; still nobody continues.
    _owner.reset();
    // processEvents runs anything the owner's deletion queued before the count is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(continuations, 0);
}

TEST_F(MessageBoxTest, AnchorFormShowsOverTheAnchorsWindowOrAnswersNoAtOnce)
{
    QWidget loose;
    // loose is a widget that was never shown. Show answers No at once and opens no box.
    QFuture<MessageBoxResult> none = MessageBox::Show(&loose, u"Title"_s, u"Text"_s, 1);
    ASSERT_TRUE(none.isFinished());
    EXPECT_EQ(none.result(), MessageBoxResult::No);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // An anchor inside the owner opens the box over the owner's window, and the box's parent is
    // the main window, not the anchor button.
    QFuture<MessageBoxResult> answer = MessageBox::Show(_ownerButton, u"Title"_s, u"Text"_s, 1);
    MessageBox* box = OpenBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->parentWidget(), _owner.get());
    EXPECT_FALSE(answer.isFinished());
    QTest::mouseClick(Button(box, u"Yes"_s), Qt::LeftButton);
    EXPECT_EQ(answer.result(), MessageBoxResult::Yes);
}

} // namespace
