#include "FileListView.h"

#include "FileItemDelegate.h"
#include "FocusFrame.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QScrollBar>

namespace Quorvel::UI {

FileListView::FileListView(QWidget* parent)
    : QListView(parent)
{
    setItemDelegate(new FileItemDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    // Room between the column's sides and the entries.
    setViewportMargins(5, 0, 5, 0);
    // The dark column shows through; the entries paint their own faces.
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(this, &QAbstractItemView::clicked, this, &FileListView::OnEntryOpened);
}

void FileListView::KeepingTopEntry(const std::function<void()>& change)
{
    const QPersistentModelIndex top = indexAt(QPoint(1, 1));
    const int offset = top.isValid() ? visualRect(top).top() : 0;
    change();
    executeDelayedItemsLayout();
    if (top.isValid())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + visualRect(top).top() - offset);
}

void FileListView::keyPressEvent(QKeyEvent* event)
{
    // With Ctrl or Meta, Enter is the window's send; it goes on up.
    const bool opens = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (opens && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && currentIndex().isValid()) {
        emit OnEntryOpened(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void FileListView::contextMenuEvent(QContextMenuEvent* event)
{
    // From the keyboard the menu is for the entry with the focus, below it.
    const bool byKeyboard = event->reason() == QContextMenuEvent::Keyboard;
    const QModelIndex index = byKeyboard ? currentIndex() : indexAt(event->pos());
    if (!index.isValid())
        return;
    const QPoint position = byKeyboard ? viewport()->mapToGlobal(visualRect(index).bottomLeft()) : event->globalPos();
    emit OnEntryMenuRequested(index, position);
    event->accept();
}

void FileListView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    // A focused list with no entry to frame is framed itself.
    if (hasFocus() && !currentIndex().isValid()) {
        QPainter painter(viewport());
        FocusFrame::Draw(&painter, viewport()->rect(), FocusFrame::OnDark);
    }
}

} // namespace Quorvel::UI
