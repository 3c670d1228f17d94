/*
 * Drives a BodyTextView, shown at 400 by 300, through real mouse, key, wheel and context-menu
 * events, and checks what it selects, copies, scrolls to and paints. The fixture turns a line and
 * column of what is in view into a viewport point from the font's line spacing and the advance of
 * a space, so the tests rely on a fixed-pitch font and on the view's Padding. The texts mix CRLF,
 * LF and lone CR line ends, characters beyond the BMP and lines wider than the view, and each copy
 * is compared with the exact text that was set. The later tests cover wrapped text, where rows end
 * at spaces and moves go by rows.
 */
#include "BodyTextView.h"

#include "../support/QtPrinters.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Quorvel::UI;
using namespace Qt::StringLiterals;

namespace {

class BodyTextViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _view.resize(400, 300);
        _view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&_view));
        // Clearing the clipboard keeps text from an earlier test from making a copy that did
        // nothing look right.
        QApplication::clipboard()->clear();
    }

    // The middle of the cell at a line and column of what is in view.
    QPoint At(int line, int column) const
    {
        const QFontMetricsF metrics(_view.font());
        const int lineHeight = int(std::ceil(metrics.lineSpacing()));
        return QPoint(BodyTextView::Padding + qRound(column * metrics.horizontalAdvance(u' ')),
            BodyTextView::Padding + line * lineHeight + lineHeight / 2);
    }

    void Drag(const QPoint& from, const QPoint& to)
    {
        QTest::mousePress(_view.viewport(), Qt::LeftButton, {}, from);
        // Moving through the midpoint lets the view see a move while the button is held, not only
        // the press and the release.
        QTest::mouseMove(_view.viewport(), (from + to) / 2);
        QTest::mouseMove(_view.viewport(), to);
        QTest::mouseRelease(_view.viewport(), Qt::LeftButton, {}, to);
    }

    QString CopiedWith(Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QTest::keyClick(&_view, Qt::Key_C, modifiers);
        return QApplication::clipboard()->text();
    }

    BodyTextView _view;
};

TEST_F(BodyTextViewTest, CountsCrLfLfAndLoneCrAsLineBreaks)
{
    // Any kind of break adds one line, and an empty text has none. A text ending in a break counts
    // the empty line after it, so "a\n" has 2. CR after LF is a second break, so "a\n\rb" has 3,
    // while CR LF together is one.
    const std::pair<QString, qsizetype> cases[] = {
        {u""_s, 0},
        {u"one line"_s, 1},
        {u"a\n"_s, 2},
        {u"a\r\nb\rc\nd"_s, 4},
        {u"\r\n\r\n"_s, 3},
        {u"a\n\rb"_s, 3},
    };
    for (const auto& [text, lines] : cases) {
        _view.SetPlainText(text);
        EXPECT_EQ(_view.LineCount(), lines) << text.toStdString();
    }
}

TEST_F(BodyTextViewTest, DragSelectsAcrossLines)
{
    _view.SetPlainText(u"hello world\r\nsecond line\nthird"_s);
    Drag(At(0, 6), At(1, 6));
    EXPECT_EQ(_view.SelectedText(), u"world\r\nsecond"_s);
    EXPECT_EQ(CopiedWith(), u"world\r\nsecond"_s);

    // Backwards works the same way.
    Drag(At(2, 3), At(1, 7));
    EXPECT_EQ(_view.SelectedText(), u"line\nthi"_s);
}

TEST_F(BodyTextViewTest, CopyKeepsTheCutOffPartsOfLongLines)
{
    const QString longLine = QString(u'x').repeated(5000) % u"END"_s;
    const QString text = u"start "_s % longLine % u"\nnext line\nlast"_s;
    _view.SetPlainText(text);

    Drag(At(0, 0), At(2, 0));
    // The drag stops at column 0 of the last line, so the copy is everything before "last", all
    // 5000 x's included even though only part of that line is drawn.
    EXPECT_EQ(CopiedWith(), text.left(text.indexOf(u"last"_s)));

    // Dragging out past the right edge selects up to the line's real end.
    const QPoint beyondEdge(_view.viewport()->width() + 20, At(0, 0).y());
    Drag(At(0, 6), beyondEdge);
    EXPECT_EQ(_view.SelectedText(), longLine);
}

TEST_F(BodyTextViewTest, SelectAllThenCopyGivesBackTheExactText)
{
    // Mixed line ends, tabs, characters beyond the BMP, combining marks and
    // separators QTextLayout treats specially, on a line long enough to be cut.
    const QString emoji = u"\U0001F600"_s;
    const QString text = u"{\r\n\t\"k\":\t\"e\u0301\u0301\"\r\"\u2028\u2029\v\f\"\n"_s % emoji.repeated(3000)
        % u"\n\u05D0\u05D1 mixed \u0627\u0644\n"_s;
    _view.SetPlainText(text);
    // Paints the view once before selecting, so the copy is taken from a text that has been laid
    // out and drawn.
    _view.grab();
    QTest::keyClick(&_view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(CopiedWith(), text);
}

TEST_F(BodyTextViewTest, SelectionNeverSplitsACharacterBeyondTheBmp)
{
    const QString emoji = u"\U0001F600"_s;
    _view.SetPlainText(emoji.repeated(2000));
    // Every third column up to 39 ends the drag at different points among the surrogate pairs.
    // Each selection must hold whole pairs, so its length is even and it ends on a low surrogate.
    for (int column = 0; column < 40; column += 3) {
        Drag(At(0, 0), At(0, column));
        const QString selected = _view.SelectedText();
        EXPECT_EQ(selected.size() % 2, 0) << column;
        EXPECT_TRUE(selected.isEmpty() || selected.back().isLowSurrogate()) << column;
    }
}

TEST_F(BodyTextViewTest, ShiftClickExtendsAndDoubleClickSelectsAWord)
{
    _view.SetPlainText(u"alpha beta gamma"_s);
    // Column 7 falls inside beta, which takes columns 6 to 9.
    QTest::mouseDClick(_view.viewport(), Qt::LeftButton, {}, At(0, 7));
    EXPECT_EQ(_view.SelectedText(), u"beta"_s);

    QTest::mouseClick(_view.viewport(), Qt::LeftButton, {}, At(0, 2));
    // The click at column 2 sets the anchor before the p, and the shift-click at column 8 extends
    // the selection to just before the t: "pha be".
    QTest::mouseClick(_view.viewport(), Qt::LeftButton, Qt::ShiftModifier, At(0, 8));
    EXPECT_EQ(_view.SelectedText(), u"pha be"_s);
}

TEST_F(BodyTextViewTest, ContextMenuCopiesAndSelectsAll)
{
    _view.SetPlainText(u"first\nsecond"_s);
    Drag(At(1, 0), At(1, 3));

    const auto chooseFromMenu = [this](const QString& text) {
        // The menu runs its own event loop inside sendEvent, so the choice is queued to run once
        // that loop is going. It triggers the action whose text matches, then closes the menu.
        QTimer::singleShot(0, &_view, [text] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions()) {
                if (action->text() == text)
                    action->trigger();
            }
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, At(0, 0), _view.viewport()->mapToGlobal(At(0, 0)));
        QApplication::sendEvent(_view.viewport(), &event);
    };

    chooseFromMenu(u"Copy"_s);
    EXPECT_EQ(QApplication::clipboard()->text(), u"sec"_s);
    chooseFromMenu(u"Select All"_s);
    EXPECT_EQ(_view.SelectedText(), u"first\nsecond"_s);
}

TEST_F(BodyTextViewTest, ScrollsByLinesWithWheelKeysAndScrollBar)
{
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines.append(u"line "_s % QString::number(i));
    _view.SetPlainText(lines.join(u"\r\n"_s));
    const auto topLine = [this] {
        const QString& text = _view.Text();
        const qsizetype top = _view.FirstVisibleOffset();
        // A top line runs from the first visible offset to the next CR, because the lines are
        // joined by CRLF.
        return text.mid(top, text.indexOf(u'\r', top) - top);
    };
    QScrollBar* bar = _view.verticalScrollBar();
    // Polls, because the bar may not be visible straight after the fill.
    EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->isVisible(); }));
    // The whole lines that fit between the two paddings; PageDown is expected to move by this
    // many.
    const int visibleLines = (_view.viewport()->height() - 2 * BodyTextView::Padding)
        / int(std::ceil(QFontMetricsF(_view.font()).lineSpacing()));

    QTest::keyClick(&_view, Qt::Key_Down);
    EXPECT_EQ(topLine(), u"line 1"_s);
    QTest::keyClick(&_view, Qt::Key_PageDown);
    EXPECT_EQ(topLine(), u"line "_s % QString::number(1 + visibleLines));
    QTest::keyClick(&_view, Qt::Key_PageUp);
    QTest::keyClick(&_view, Qt::Key_Up);
    EXPECT_EQ(topLine(), u"line 0"_s);

    // The end shows the last line at the bottom of the view.
    QTest::keyClick(&_view, Qt::Key_End);
    EXPECT_EQ(topLine(), u"line "_s % QString::number(1000 - visibleLines));
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::keyClick(&_view, Qt::Key_Down);
    EXPECT_EQ(topLine(), u"line "_s % QString::number(1000 - visibleLines));
    QTest::keyClick(&_view, Qt::Key_Home);
    EXPECT_EQ(topLine(), u"line 0"_s);

    // One notch down, an angle delta of -120, should move the top line down by the application's
    // wheelScrollLines.
    QWheelEvent wheel(At(1, 1), _view.viewport()->mapToGlobal(At(1, 1)), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(_view.viewport(), &wheel);
    EXPECT_EQ(topLine(), u"line "_s % QString::number(QApplication::wheelScrollLines()));

    // The scroll bar's arrows step by lines; its slider lands on a line start.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(topLine(), u"line "_s % QString::number(QApplication::wheelScrollLines() + 1));
    bar->setValue(int(_view.Text().indexOf(u"line 500"_s)) + 3);
    EXPECT_EQ(topLine(), u"line 500"_s);

    // Positions follow the scrolled lines.
    Drag(At(0, 0), At(1, 0));
    EXPECT_EQ(_view.SelectedText(), u"line 500\r\n"_s);

    // A new fill starts at the top again, and a short text needs no bar.
    _view.SetPlainText(u"short"_s);
    EXPECT_EQ(_view.FirstVisibleOffset(), 0);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_TRUE(QTest::qWaitFor([bar] { return !bar->isVisible(); }));
}

TEST_F(BodyTextViewTest, StepsThroughEveryKindOfLineEnd)
{
    // A view one line tall, so each line comes to the top in turn.
    const QFontMetricsF metrics(_view.font());
    // Tall enough for exactly one row plus the paddings.
    _view.resize(400, 2 * BodyTextView::Padding + int(std::ceil(metrics.lineSpacing())));
    _view.SetPlainText(u"a\r\nbb\rc\n\r\nd"_s);
    // The starts of a, bb, c, the empty line and d: "a\r\n" ends at 3, "bb\r" at 6, "c\n" at 8 and
    // "\r\n" at 10.
    const QList<qsizetype> starts = {0, 3, 6, 8, 10};

    QList<qsizetype> down = {_view.FirstVisibleOffset()};
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(&_view, Qt::Key_Down);
        down.append(_view.FirstVisibleOffset());
    }
    // The fifth Down finds no further line, so the last offset repeats.
    EXPECT_EQ(down, starts + QList<qsizetype>{10});

    QList<qsizetype> up = {_view.FirstVisibleOffset()};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(&_view, Qt::Key_Up);
        up.prepend(_view.FirstVisibleOffset());
    }
    EXPECT_EQ(up, starts);

    // A slider position between CR and LF shows the line they end.
    _view.verticalScrollBar()->setValue(2);
    EXPECT_EQ(_view.FirstVisibleOffset(), 0);
    _view.verticalScrollBar()->setValue(9);
    EXPECT_EQ(_view.FirstVisibleOffset(), 8);
}

TEST_F(BodyTextViewTest, LeavesOtherKeysToTheWindow)
{
    _view.SetPlainText(u"text"_s);
    QKeyEvent save(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
    QApplication::sendEvent(&_view, &save);
    // Ctrl+S and Ctrl+Return stay unaccepted, leaving them free for shortcuts further up.
    EXPECT_FALSE(save.isAccepted());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QApplication::sendEvent(&_view, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(BodyTextViewTest, UsesAMonospacedFont)
{
    EXPECT_TRUE(QFontInfo(_view.font()).fixedPitch()) << QFontInfo(_view.font()).family().toStdString();
    EXPECT_EQ(_view.font().family(), u"Consolas"_s);
    EXPECT_EQ(_view.font().pixelSize(), 13);
}

// Scans row by row and stops at the first pixel that match accepts.
bool HasPixel(const QImage& image, const std::function<bool(QColor)>& match)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (match(image.pixelColor(x, y)))
                return true;
        }
    }
    return false;
}

TEST_F(BodyTextViewTest, DrawsPlainTextInTheThemeColourAndRunsInTheirOwn)
{
    // Full blocks leave solid pixels of exactly the colour they are drawn in.
    const QString blocks = u"\u2588\u2588\u2588"_s;
    const QColor key(0x56, 0x9C, 0xD6);
    for (const bool dark : {false, true}) {
        QPalette palette = _view.palette();
        palette.setColor(QPalette::Window, dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xEF, 0xEF, 0xEF));
        palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
        _view.setPalette(palette);
        // The run with an invalid colour should take the palette's WindowText, and the other run
        // its own colour, under both palettes; pixels are compared by exact RGB.
        _view.SetRuns(blocks % blocks, {{0, 3, QColor()}, {3, 3, key}});
        const QImage image = _view.grab().toImage();
        const QColor text = dark ? QColor(Qt::white) : QColor(Qt::black);
        EXPECT_TRUE(HasPixel(image, [&](QColor c) { return c.rgb() == text.rgb(); })) << dark;
        EXPECT_TRUE(HasPixel(image, [&](QColor c) { return c.rgb() == key.rgb(); })) << dark;
    }
}

} // namespace

TEST_F(BodyTextViewTest, WrappedTextBreaksAtWordsWithinTheWidthAndScrollsByRows)
{
    QStringList words;
    for (int i = 0; i < 300; ++i)
        words.append(u"word"_s % QString::number(i));
    const QString first = words.join(u' ');
    const QString text = first % u"\r\nnext line"_s;
    _view.SetWrappedText(text);
    const auto topRow = [this] { return _view.FirstVisibleOffset(); };
    // Characters per row: the width between the paddings over the advance of a space.
    const qreal columns = (_view.viewport()->width() - 2 * BodyTextView::Padding)
        / QFontMetricsF(_view.font()).horizontalAdvance(u' ');

    // Each row ends at a space, within the width.
    QTest::keyClick(&_view, Qt::Key_Down);
    const qsizetype second = topRow();
    EXPECT_GT(second, 0);
    // The second row starts right after a space and at most one past the column count, which
    // allows for the space the row breaks at.
    EXPECT_LE(second, qsizetype(columns) + 1);
    EXPECT_EQ(text.at(second - 1), u' ');
    QTest::keyClick(&_view, Qt::Key_Up);
    EXPECT_EQ(topRow(), 0);

    // The end shows the last line; the rows before it come back one by one.
    QTest::keyClick(&_view, Qt::Key_End);
    const qsizetype last = topRow();
    // The first line, about 300 words long, fills most of the text, so the last screen starts past
    // the middle.
    EXPECT_GT(last, text.size() / 2);
    QTest::keyClick(&_view, Qt::Key_Up);
    EXPECT_LT(topRow(), last);
    EXPECT_EQ(text.at(topRow() - 1), u' ');

    // A narrower view wraps into shorter rows, and still at spaces.
    _view.resize(250, 300);
    QTest::keyClick(&_view, Qt::Key_Home);
    QTest::keyClick(&_view, Qt::Key_Down);
    const qsizetype narrowSecond = topRow();
    EXPECT_LT(narrowSecond, second);
    EXPECT_EQ(text.at(narrowSecond - 1), u' ');

    // Dragging over the first row takes it, and copying gives back the text as it is.
    QTest::keyClick(&_view, Qt::Key_Home);
    Drag(At(0, 0), At(1, 0));
    EXPECT_EQ(_view.SelectedText(), text.left(narrowSecond));
    QTest::keyClick(&_view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(CopiedWith(), text);

    // A body filled afterwards is cut at the edge again: its two lines fit.
    _view.SetPlainText(text);
    QTest::keyClick(&_view, Qt::Key_End);
    EXPECT_EQ(topRow(), 0);
}

TEST_F(BodyTextViewTest, APastedMegabyteWrapsAndReachesItsEnd)
{
    // No space to break at, and characters beyond the BMP across block edges.
    const QString text = QString(u'x').repeated(BodyTextView::WrapBlock - 1) % u"\U0001F600"_s
        % QString(u'y').repeated(1000000) % u"END"_s;
    _view.SetWrappedText(text);
    QTest::keyClick(&_view, Qt::Key_End);
    const qsizetype top = _view.FirstVisibleOffset();
    // The last screen starts within 2000 characters of the end and never between the halves of a
    // pair.
    EXPECT_GT(top, text.size() - 2000);
    EXPECT_FALSE(text.at(top).isLowSurrogate());
    QTest::keyClick(&_view, Qt::Key_PageUp);
    EXPECT_LT(_view.FirstVisibleOffset(), top);

    // Row by row from the top, never splitting a character.
    QTest::keyClick(&_view, Qt::Key_Home);
    for (int row = 0; row < 120; ++row) {
        QTest::keyClick(&_view, Qt::Key_Down);
        ASSERT_FALSE(text.at(_view.FirstVisibleOffset()).isLowSurrogate()) << row;
    }
    // 120 rows down from the top has passed WrapBlock, so the stepping crossed the pair at the
    // block edge.
    EXPECT_GT(_view.FirstVisibleOffset(), BodyTextView::WrapBlock);
    QTest::keyClick(&_view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(CopiedWith(), text);
}
