/*
 * Drives KeyValueEditor through its public calls and through real mouse and key input, then
 * compares the rows' line edits with what GetData returns as an OrderedMap. Rows finds the widgets
 * named KeyValueRow and keeps only those still in their parent's layout, in layout order, because
 * a removed row can stay a child until deferred deletion runs. RowTexts, Entries and MapOf convert
 * between row texts, the map and plain pair vectors, so that expectations can be written as
 * literal lists. The fixture shows the editor at 600 by 400 before each test, so geometry and
 * clicks are real.
 */
#include "KeyValueEditor.h"

#include "../support/QtPrinters.h"
#include "../support/SettleLayouts.h"

#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace Quorvel::Core;
using namespace Quorvel::UI;
using namespace Qt::StringLiterals;

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

// The rows the user sees, in layout order (a removed row may still await deletion).
QList<QWidget*> Rows(const KeyValueEditor& editor)
{
    QList<QWidget*> rows;
    for (QWidget* row : editor.findChildren<QWidget*>(u"KeyValueRow"_s)) {
        // A layout index of -1 means the row has left the layout even though it is still a child.
        if (row->parentWidget()->layout()->indexOf(row) >= 0)
            rows.append(row);
    }
    // findChildren order is not layout order, so rows are sorted by their index in the layout.
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) {
        return a->parentWidget()->layout()->indexOf(a) < b->parentWidget()->layout()->indexOf(b);
    });
    return rows;
}

QLineEdit* KeyBox(QWidget* row) { return row->findChild<QLineEdit*>(u"KeyInput"_s); }
QLineEdit* ValueBox(QWidget* row) { return row->findChild<QLineEdit*>(u"ValueInput"_s); }

Pairs RowTexts(const KeyValueEditor& editor)
{
    Pairs texts;
    for (QWidget* row : Rows(editor))
        texts.emplace_back(KeyBox(row)->text(), ValueBox(row)->text());
    return texts;
}

// Copies the entries in the map's own iteration order, so comparisons also check ordering.
Pairs Entries(const OrderedMap<QString, QString>& map) { return Pairs(map.begin(), map.end()); }

OrderedMap<QString, QString> MapOf(const Pairs& pairs)
{
    OrderedMap<QString, QString> map;
    for (const auto& [key, value] : pairs)
        map.Set(key, value);
    return map;
}

// Shown so that the layout places rows and clicks land on real geometry.
class KeyValueEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor.resize(600, 400);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    }

    void ClickRemove(int row)
    {
        // The index counts layout-ordered rows, including the trailing empty row.
        QTest::mouseClick(Rows(editor).at(row)->findChild<QPushButton*>(u"RemoveRowButton"_s), Qt::LeftButton);
    }

    KeyValueEditor editor;
};

TEST_F(KeyValueEditorTest, NewAndClearedEditorShowOneEmptyRowAndNoData)
{
    EXPECT_EQ(RowTexts(editor), (Pairs{{QString(), QString()}}));
    EXPECT_TRUE(editor.GetData().IsEmpty());

    // A row added in code and text typed into the first row are both thrown away by Clear.
    editor.AddRow(u"Accept"_s, u"*/*"_s);
    QTest::keyClicks(KeyBox(Rows(editor).at(0)), u"X-Typed"_s);
    editor.Clear();
    EXPECT_EQ(RowTexts(editor), (Pairs{{QString(), QString()}}));
    EXPECT_TRUE(editor.GetData().IsEmpty());
}

TEST_F(KeyValueEditorTest, GetDataSkipsBlankKeysAndCollapsesRepeatsInPlace)
{
    struct Case {
        const char* name;
        Pairs rows;
        Pairs expected;
    };
    // A key counts as blank when every character is whitespace, including non-breaking and wide
    // spaces. In the third case the later A overwrites the value but not the position, so A stays
    // first with 3.
    const Case cases[] = {
        {"blank keys are skipped whatever their value",
         {{u""_s, u"v1"_s}, {u" "_s, u"v2"_s}, {u"\t\r\n"_s, u"v3"_s}, {u"\u00A0"_s, u"v4"_s},
          {u"\u2003\u3000"_s, u"v5"_s}, {u"Accept"_s, u"json"_s}},
         {{u"Accept"_s, u"json"_s}}},
        {"a key with an empty value is kept", {{u"X-Empty"_s, u""_s}}, {{u"X-Empty"_s, u""_s}}},
        {"a repeated key keeps the upper position and takes the lower value",
         {{u"A"_s, u"1"_s}, {u"B"_s, u"2"_s}, {u"A"_s, u"3"_s}},
         {{u"A"_s, u"3"_s}, {u"B"_s, u"2"_s}}},
        {"case and surrounding spaces make different keys, nothing is trimmed",
         {{u"Accept"_s, u"a"_s}, {u"accept"_s, u"b"_s}, {u" Accept"_s, u"c"_s}, {u"Accept "_s, u" d "_s}},
         {{u"Accept"_s, u"a"_s}, {u"accept"_s, u"b"_s}, {u" Accept"_s, u"c"_s}, {u"Accept "_s, u" d "_s}}},
    };
    for (const Case& c : cases) {
        // Cleared between cases so that rows from the previous case do not carry over.
        editor.Clear();
        for (const auto& [key, value] : c.rows)
            editor.AddRow(key, value);
        EXPECT_EQ(Entries(editor.GetData()), c.expected) << c.name;
    }
}

TEST_F(KeyValueEditorTest, GetDataReadsWhatIsTyped)
{
    QWidget* row = Rows(editor).at(0);
    QTest::keyClicks(KeyBox(row), u"X-Id"_s);
    QTest::keyClicks(ValueBox(row), u"42"_s);
    EXPECT_EQ(Entries(editor.GetData()), (Pairs{{u"X-Id"_s, u"42"_s}}));

    // GetData reads the line edits on each call, so a deleted character shows at once.
    QTest::keyClick(ValueBox(row), Qt::Key_Backspace);
    EXPECT_EQ(Entries(editor.GetData()), (Pairs{{u"X-Id"_s, u"4"_s}}));
}

TEST_F(KeyValueEditorTest, SetDataShowsOneRowPerEntryThenAnEmptyRow)
{
    // This existing row shows that SetData replaces the rows rather than appending to them.
    editor.AddRow(u"Old"_s, u"row"_s);
    const Pairs three = {{u"Accept"_s, u"*/*"_s}, {u"X-B"_s, u""_s}, {u"Authorization"_s, u"Bearer t"_s}};
    editor.SetData(MapOf(three));

    Pairs expectedRows = three;
    expectedRows.emplace_back(QString(), QString());
    EXPECT_EQ(RowTexts(editor), expectedRows);
    EXPECT_EQ(Entries(editor.GetData()), three);

    editor.SetData({});
    EXPECT_EQ(RowTexts(editor), (Pairs{{QString(), QString()}}));
}

TEST_F(KeyValueEditorTest, LongTextsComeBackWhole)
{
    // Beyond QLineEdit's default limit of 32767 characters.
    const QString longText(40000, u'x');
    // Both key and value are 40000 characters long, and the test passes only if neither box cuts
    // them at that default limit.
    editor.SetData(MapOf({{longText, longText}}));
    EXPECT_EQ(Entries(editor.GetData()), (Pairs{{longText, longText}}));
}

TEST_F(KeyValueEditorTest, RemoveButtonTakesOnlyItsOwnRow)
{
    editor.SetData(MapOf({{u"A"_s, u"1"_s}, {u"B"_s, u"2"_s}, {u"C"_s, u"3"_s}}));
    ClickRemove(1);
    EXPECT_EQ(RowTexts(editor), (Pairs{{u"A"_s, u"1"_s}, {u"C"_s, u"3"_s}, {QString(), QString()}}));
    EXPECT_EQ(Entries(editor.GetData()), (Pairs{{u"A"_s, u"1"_s}, {u"C"_s, u"3"_s}}));
}

TEST_F(KeyValueEditorTest, RemovingEveryRowLeavesNoneUntilAddRowIsClicked)
{
    editor.SetData(MapOf({{u"A"_s, u"1"_s}}));
    // After SetData, row 1 is the trailing empty row, so removing it and then row 0 leaves no rows
    // at all.
    ClickRemove(1);
    ClickRemove(0);
    // Removed rows stay children until the event loop deletes them, so QTRY_COMPARE waits for the
    // count to reach 0.
    QTRY_COMPARE(editor.findChildren<QWidget*>(u"KeyValueRow"_s).size(), 0);
    EXPECT_TRUE(editor.GetData().IsEmpty());

    // The add button brings back one blank row even when there are none.
    QTest::mouseClick(editor.findChild<QPushButton*>(u"AddRowButton"_s), Qt::LeftButton);
    EXPECT_EQ(RowTexts(editor), (Pairs{{QString(), QString()}}));
    QTest::keyClicks(KeyBox(Rows(editor).at(0)), u"New"_s);
    EXPECT_EQ(Entries(editor.GetData()), (Pairs{{u"New"_s, u""_s}}));
}

TEST_F(KeyValueEditorTest, TheValueBoxGrowsWithItsTextAndTheRemoveButtonFollowsIt)
{
    editor.SetData(MapOf({{u"Accept"_s, u"*/*"_s}}));
    QWidget* row = Rows(editor).at(0);
    auto* remove = row->findChild<QPushButton*>(u"RemoveRowButton"_s);
    SettleLayouts();
    // Both boxes start 200 pixels wide. geometry().right() is x + width - 1, so right() + 1 + 5
    // puts the remove button 5 pixels after the value box ends.
    EXPECT_EQ(KeyBox(row)->width(), 200);
    EXPECT_EQ(ValueBox(row)->width(), 200);
    EXPECT_EQ(remove->x(), ValueBox(row)->geometry().right() + 1 + 5);

    const QString token = u"Bearer "_s + QString(40, u'x');
    ValueBox(row)->setFocus();
    QTest::keyClicks(ValueBox(row), token);
    SettleLayouts();
    // The box has grown past the advance of its whole text, which is the old value followed by the
    // typed token.
    EXPECT_GT(ValueBox(row)->width(), ValueBox(row)->fontMetrics().horizontalAdvance(u"*/*"_s + token));
    // The 5-pixel gap holds after growth, so the button moves with the box.
    EXPECT_EQ(remove->x(), ValueBox(row)->geometry().right() + 1 + 5);
    // However wide the value box gets, the button must still end inside the editor.
    EXPECT_LE(remove->geometry().right(), editor.width());
}

TEST_F(KeyValueEditorTest, AValueBoxAsksForItsTextsWidthButNoMoreThanTheScreenShows)
{
    struct Case {
        const char* name;
        QString value;
    };
    const Case cases[] = {
        {"a short value", u"Bearer abc"_s},
        {"a value beyond the first few hundred characters", QString(400, u'i')},
        {"a pasted megabyte", QString(1000000, u'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.SetData(MapOf({{u"Authorization"_s, c.value}}));
        QLineEdit* box = ValueBox(Rows(editor).at(0));
        const int screen = box->screen()->virtualGeometry().width();
        // Only the first 10000 characters are measured, which keeps the measurement bounded even
        // for the megabyte value.
        const int text = box->fontMetrics().horizontalAdvance(c.value.left(10000));
        // The text's own width (up to the screen's), and the room the frame needs around it.
        EXPECT_GE(box->sizeHint().width(), std::min(text, screen));
        // Allows 40 pixels of frame and margin over the capped text width, and never asks for less
        // than the 200 pixels seen for a short value.
        EXPECT_LE(box->sizeHint().width(), std::max(std::min(text, screen) + 40, 200));

        // Typing goes on as before, and the whole value comes back.
        box->setFocus();
        // end(false) moves the cursor to the end without selecting, so the typed z is appended to
        // the whole value.
        box->end(false);
        QTest::keyClick(box, Qt::Key_Z);
        EXPECT_EQ(editor.GetData().At(0).second, c.value + u'z');
    }
}

} // namespace
