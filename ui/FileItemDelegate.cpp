#include "FileItemDelegate.h"

#include "FileListModel.h"
#include "FocusFrame.h"

#include <QPainter>

namespace Quorvel::UI {

namespace {

const QColor SelectedFace(0xFF, 0x45, 0x00);
const QColor SelectedText(0xFF, 0xFF, 0xFF);
const QColor PlainText(0xD3, 0xD3, 0xD3);
const QColor HoverVeil(0xFF, 0xFF, 0xFF, 0x33);
constexpr int VerticalPadding = 5;

} // namespace

FileItemDelegate::FileItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void FileItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect face = option.rect;
    const bool selected = index.data(FileListModel::SelectedRole).toBool();
    painter->save();
    if (selected)
        painter->fillRect(face, SelectedFace);
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(face, HoverVeil);

    // The name as it is: no mnemonic, no elision, one line, cut at the edge.
    painter->setClipRect(face);
    painter->setFont(option.font);
    painter->setPen(selected ? SelectedText : PlainText);
    const QRect text = face.adjusted(TextIndent, 0, 0, 0);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());

    painter->restore();
    if (option.state & QStyle::State_HasFocus)
        FocusFrame::Draw(painter, face, FocusFrame::OnDark);
}

QSize FileItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // As wide as the list makes it, never wider: the list has no sideways scrolling.
    return QSize(0, option.fontMetrics.height() + 2 * VerticalPadding);
}

} // namespace Quorvel::UI
