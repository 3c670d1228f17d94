/*
 * Keeps the explorer's list of file paths in step with each new folder listing, changing only the
 * rows that differ, and tracks one selected path by exact match. SetFiles runs its steps in a
 * fixed order. Rows missing from the listing go first, so the rows left can be compared with it.
 * New rows are then inserted, or the whole list is reordered. The selection is set last, so RowOf
 * finds rows where they now are.
 */
#include "FileListModel.h"

#include <QSet>

namespace Quorvel::UI {

namespace {

QString FileName(const QString& path)
{
    // With no slash, lastIndexOf gives -1 and the whole path is kept; "a/b/c.txt" gives "c.txt".
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

} // namespace

FileListModel::FileListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void FileListModel::SetFiles(const QStringList& paths, const std::optional<QString>& selected)
{
    RemoveRowsMissingFrom(paths);
    InsertRowsNewIn(paths);
    SetSelectedPath(selected);
}

void FileListModel::RemoveRowsMissingFrom(const QStringList& paths)
{
    const QSet<QString> listed(paths.cbegin(), paths.cend());
    // From the bottom up, a run of gone rows at a time.
    for (int last = int(_paths.size()) - 1; last >= 0;) {
        if (listed.contains(_paths.at(last))) {
            --last;
            continue;
        }
        // Walks up while the row above is also gone, so one removal covers the whole run; with
        // rows a,b,c,d and listing a,d, rows 1 to 2 go at once.
        int first = last;
        while (first > 0 && !listed.contains(_paths.at(first - 1)))
            --first;
        beginRemoveRows(QModelIndex(), first, last);
        _paths.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
}

void FileListModel::InsertRowsNewIn(const QStringList& paths)
{
    // The rows left are all listed; when they are in the listing's order,
    // the new files go in between them, a run at a time.
    qsizetype kept = 0;
    // Counts how many rows appear in the listing as an in-order subsequence; any shortfall means
    // the folder changed their order.
    for (const QString& path : paths) {
        if (kept < _paths.size() && _paths.at(kept) == path)
            ++kept;
    }
    if (kept < _paths.size()) {
        Reorder(paths);
        return;
    }
    int row = 0;
    for (qsizetype i = 0; i < paths.size();) {
        if (row < _paths.size() && _paths.at(row) == paths.at(i)) {
            ++row;
            ++i;
            continue;
        }
        qsizetype end = i;
        // A run of new paths ends at the next existing row; with rows a,d and listing a,b,c,d, b
        // and c go in together at row 1.
        while (end < paths.size() && !(row < _paths.size() && _paths.at(row) == paths.at(end)))
            ++end;
        const int count = int(end - i);
        beginInsertRows(QModelIndex(), row, row + count - 1);
        _paths.insert(row, count, QString());
        for (int k = 0; k < count; ++k)
            _paths[row + k] = paths.at(i + k);
        endInsertRows();
        row += count;
        i = end;
    }
}

void FileListModel::Reorder(const QStringList& paths)
{
    // The folder gave the same files in another order: new ones are added
    // at the end first, then every row moves to its place at once.
    const QSet<QString> present(_paths.cbegin(), _paths.cend());
    QStringList added;
    for (const QString& path : paths) {
        if (!present.contains(path))
            added.append(path);
    }
    if (!added.isEmpty()) {
        beginInsertRows(QModelIndex(), int(_paths.size()), int(_paths.size() + added.size()) - 1);
        _paths.append(added);
        endInsertRows();
    }

    emit layoutAboutToBeChanged();
    QHash<QString, int> newRows;
    newRows.reserve(paths.size());
    for (int row = 0; row < paths.size(); ++row)
        newRows.insert(paths.at(row), row);
    // Persistent indexes, such as the view's current entry, move to their path's new row, so the
    // focus follows the file; every row's path is in newRows because new paths were appended
    // above.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.append(this->index(newRows.value(_paths.at(index.row()))));
    _paths = paths;
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void FileListModel::SetSelectedPath(const std::optional<QString>& selected)
{
    if (selected == _selected)
        return;
    // A path that is not listed gives -1 and no signal; only SelectedRole is reported as changed.
    const int before = _selected ? RowOf(*_selected) : -1;
    _selected = selected;
    const int now = _selected ? RowOf(*_selected) : -1;
    for (const int row : {before, now}) {
        if (row >= 0)
            emit dataChanged(index(row), index(row), {SelectedRole});
    }
}

QString FileListModel::PathAt(int row) const
{
    // Out of range, value gives an empty string.
    return _paths.value(row);
}

int FileListModel::RowOf(const QString& path) const
{
    return int(_paths.indexOf(path));
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the root has rows.
    return parent.isValid() ? 0 : int(_paths.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _paths.size())
        return QVariant();
    const QString& path = _paths.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return FileName(path);
    case PathRole:
        return path;
    case SelectedRole:
        return _selected && *_selected == path;
    default:
        return QVariant();
    }
}

} // namespace Quorvel::UI
