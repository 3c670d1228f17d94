#pragma once

#include <QListView>

#include <functional>

namespace Quorvel::UI {

// The explorer's list of request files. A click, Enter or Space opens the
// entry; the context menu is asked for with the entry it is for. It takes
// no key for anything else but moving between entries.
class FileListView : public QListView {
    Q_OBJECT

public:
    explicit FileListView(QWidget* parent = nullptr);

    // Runs change, which updates the model, with the entry at the top of the
    // view kept where it is, so that the entries in view stay in place.
    void KeepingTopEntry(const std::function<void()>& change);

signals:
    void OnEntryOpened(const QModelIndex& index);
    void OnEntryMenuRequested(const QModelIndex& index, const QPoint& globalPosition);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Quorvel::UI
