#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <optional>

namespace Quorvel::UI {

// The request files of the explorer's list, in the order the folder gave
// them, and which of them is marked as selected. A new listing changes only
// the rows that differ, so a view over it keeps its place and its focus.
class FileListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        PathRole = Qt::UserRole,
        SelectedRole,
    };

    explicit FileListModel(QObject* parent = nullptr);

    // Takes a new listing (full paths) and the selected path (exact match).
    void SetFiles(const QStringList& paths, const std::optional<QString>& selected);

    // Marks the file at path as selected (exact match), or none.
    void SetSelectedPath(const std::optional<QString>& selected);

    QString PathAt(int row) const;
    // The row of path, or -1.
    int RowOf(const QString& path) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void RemoveRowsMissingFrom(const QStringList& paths);
    void InsertRowsNewIn(const QStringList& paths);
    void Reorder(const QStringList& paths);

    QStringList _paths;
    std::optional<QString> _selected;
};

} // namespace Quorvel::UI
