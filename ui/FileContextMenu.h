#pragma once

#include <QMenu>

class QAction;

namespace Quorvel::UI {

// The context menu of a file in the explorer's list: "Rename" and a red "Delete".
class FileContextMenu : public QMenu {
    Q_OBJECT

public:
    explicit FileContextMenu(QWidget* parent);

    QAction* RenameAction;
    QAction* DeleteAction;

protected:
    // QMenu has no per-item colour, so the "Delete" item gets its text colour here.
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

} // namespace Quorvel::UI
