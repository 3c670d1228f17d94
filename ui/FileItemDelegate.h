#pragma once

#include <QStyledItemDelegate>

namespace Quorvel::UI {

// Paints one file of the explorer's list: its name as it is, cut at the
// column's edge, light gray on the dark column, or white on orange-red when
// it is the selected file; a veil under the pointer, and a white frame round
// the entry that has the keyboard focus.
class FileItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Room left of the name, as on a button.
    static constexpr int TextIndent = 8;

    explicit FileItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace Quorvel::UI
