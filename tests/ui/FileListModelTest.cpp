/*
 * Tests FileListModel through its public calls, checking rows, persistent indexes, signals and
 * display data after each SetFiles or SetSelectedPath. Paths turns space-separated short names
 * into full paths, and Rows reads the model back as paths so the two lists compare directly.
 * QAbstractItemModelTester watches the model through every change and stops the test at the first
 * broken model rule.
 */
#include "FileListModel.h"

#include "../support/QtPrinters.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

using namespace Quorvel::UI;
using namespace Qt::StringLiterals;

namespace {

// Builds "/w/<name>.http" for each name, so "a b" gives {"/w/a.http", "/w/b.http"}; SkipEmptyParts
// makes an empty string give an empty list.
QStringList Paths(const QString& names)
{
    QStringList paths;
    for (const QString& name : names.split(u' ', Qt::SkipEmptyParts))
        paths.append(u"/w/"_s + name + u".http"_s);
    return paths;
}

QStringList Rows(const FileListModel& model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows.append(model.PathAt(row));
    return rows;
}

TEST(FileListModel, EachListingShowsAsGivenAndKeptRowsKeepTheirIndexes)
{
    // From one listing to the next: the rows that stay keep their persistent
    // indexes, which views use to keep their place and their focus.
    const std::vector<std::pair<const char*, QString>> listings = {
        {"a first listing", u"a b c d e"_s},
        {"the same again", u"a b c d e"_s},
        {"files added between and around", u"x a b y z c d e w"_s},
        {"runs taken away", u"a c e"_s},
        {"some gone, some new", u"n a m e o"_s},
        {"the order changed", u"o e n a m"_s},
        {"the order changed with new and gone", u"p m a q o"_s},
        {"none", u""_s},
        {"all new", u"r s t"_s},
    };
    FileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const auto& [name, listing] : listings) {
        SCOPED_TRACE(name);
        // Persistent indexes are taken before SetFiles so that afterwards each one can be checked
        // against the new listing.
        std::vector<std::pair<QPersistentModelIndex, QString>> kept;
        for (int row = 0; row < model.rowCount(); ++row)
            kept.emplace_back(QPersistentModelIndex(model.index(row)), model.PathAt(row));
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        model.SetFiles(Paths(listing), std::nullopt);
        EXPECT_EQ(Rows(model), Paths(listing));
        // A reset would invalidate every persistent index, so changes must come through finer
        // signals.
        EXPECT_EQ(reset.count(), 0);
        for (const auto& [index, path] : kept) {
            // A kept path must still point at its own row, wherever it moved; a dropped path's
            // index must go invalid.
            if (Paths(listing).contains(path)) {
                ASSERT_TRUE(index.isValid()) << path.toStdString();
                EXPECT_EQ(model.PathAt(index.row()), path);
            } else {
                EXPECT_FALSE(index.isValid()) << path.toStdString();
            }
        }
        // Shown by file name.
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(u"/w/"_s + model.index(row).data().toString(), model.PathAt(row));
    }
}

TEST(FileListModel, MarksOnlyTheExactSelectedPathAndSaysWhichRowsChanged)
{
    FileListModel model;
    model.SetFiles(Paths(u"a b c"_s), std::nullopt);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    auto selectedRows = [&] {
        QList<int> rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row).data(FileListModel::SelectedRole).toBool())
                rows.append(row);
        }
        return rows;
    };

    model.SetSelectedPath(u"/w/b.http"_s);
    EXPECT_EQ(selectedRows(), QList<int>{1});
    ASSERT_EQ(changed.count(), 1);
    // The first dataChanged argument is the top-left index; row 1 shows that only b's row was
    // reported.
    EXPECT_EQ(changed.takeFirst().at(0).toModelIndex().row(), 1);

    // Matching is case-sensitive, so "B" marks nothing and b is no longer marked either.
    model.SetSelectedPath(u"/w/B.http"_s);
    EXPECT_EQ(selectedRows(), QList<int>());
    model.SetSelectedPath(u"/w/c.http"_s);
    // The second argument selects a in the new listing, replacing c; in "c a", a sits at row 1.
    model.SetFiles(Paths(u"c a"_s), u"/w/a.http"_s);
    EXPECT_EQ(selectedRows(), QList<int>{1});
    // Display data is the file name, while PathRole returns the full path.
    EXPECT_EQ(model.index(1).data().toString(), u"a.http"_s);
    EXPECT_EQ(model.index(1).data(FileListModel::PathRole).toString(), u"/w/a.http"_s);
}

} // namespace
