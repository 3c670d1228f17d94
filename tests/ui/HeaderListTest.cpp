/*
 * Checks that HeaderList, placed inside a shown QScrollArea, creates widgets only for the rows
 * near the visible part of a long list, and swaps them as the area scrolls. RowTexts reads back
 * the list's direct child widgets named headerRow and their two labels.
 */
#include "HeaderList.h"

#include "../support/QtPrinters.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Quorvel::UI;
using namespace Qt::StringLiterals;

namespace {

// The rows that exist as widgets, top to bottom, as name and value.
QList<std::pair<QString, QString>> RowTexts(const HeaderList& list)
{
    QList<QWidget*> rows = list.findChildren<QWidget*>(u"headerRow"_s, Qt::FindDirectChildrenOnly);
    // findChildren gives no on-screen order, so rows are sorted by y to compare them top to
    // bottom.
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    QList<std::pair<QString, QString>> texts;
    for (QWidget* row : rows)
        texts.append({row->findChild<QLabel*>(u"headerName"_s)->text(), row->findChild<QLabel*>(u"headerValue"_s)->text()});
    return texts;
}

TEST(HeaderList, BuildsOnlyTheRowsInViewOfThousands)
{
    QScrollArea area;
    auto* list = new HeaderList(&area);
    area.resize(600, 300);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));

    QList<std::pair<QString, QString>> rows;
    for (int i = 0; i < 10000; ++i)
        rows.append({u"X-Header-"_s % QString::number(i), u"value "_s % QString::number(i)});
    list->SetRows(rows);
    EXPECT_EQ(list->RowCount(), 10000);
    QList<std::pair<QString, QString>> shown = RowTexts(*list);
    ASSERT_FALSE(shown.isEmpty());
    // Fewer than 50 widgets for 10000 rows shows that rows out of view are not built.
    EXPECT_LT(shown.size(), 50);
    EXPECT_EQ(shown.constFirst(), rows.constFirst());

    // Scrolled to the end, the last rows are there, in order and in place.
    QScrollBar* bar = area.verticalScrollBar();
    // The scroll bar's range is only set once layout has run, so the test waits for a nonzero
    // maximum before scrolling; set earlier, the value would stay at 0.
    EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    shown = RowTexts(*list);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_LT(shown.size(), 50);
    EXPECT_EQ(shown.constLast(), rows.constLast());
    // Comparing with rows.mid(10000 - n) checks that the built rows are exactly the last n,
    // contiguous and in order. For example, n = 12 means rows 9988 to 9999.
    EXPECT_EQ(shown, rows.mid(10000 - shown.size()));

    // A new set replaces every row.
    list->SetRows({{u"Only"_s, u"one"_s}});
    EXPECT_EQ(RowTexts(*list), (QList<std::pair<QString, QString>>{{u"Only"_s, u"one"_s}}));
}

} // namespace
