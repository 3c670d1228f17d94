/*
 * Shows a response's header rows inside a scroll area, creating label widgets only for rows that
 * meet the visible band. Rows are placed by hand at Margin plus index times the row height. The
 * widget's minimum height covers all rows, which gives the scroll area its range. Scrolling,
 * resizing and each new set of rows rerun UpdateVisibleRows, which deletes rows that left the band
 * and creates those that entered it.
 */
#include "HeaderList.h"

#include "MonospaceFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvel::UI {

namespace {

// Top and bottom margin of each row.
constexpr int RowMargin = 2;

} // namespace

HeaderList::HeaderList(QScrollArea* scrollArea)
    : _scrollArea(scrollArea)
{
    _nameFont = font();
    _nameFont.setPixelSize(12);
    _nameFont.setBold(true);
    _valueFont = MonospaceFont::Create(12);
    // Each row is as tall as the taller font plus RowMargin above and below.
    _rowHeight = std::max(QFontMetrics(_nameFont).height(), QFontMetrics(_valueFont).height()) + 2 * RowMargin;

    _scrollArea->setWidgetResizable(true);
    _scrollArea->setWidget(this);
    connect(_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &HeaderList::UpdateVisibleRows);
}

void HeaderList::SetRows(QList<std::pair<QString, QString>> rows)
{
    qDeleteAll(_rowWidgets);
    _rowWidgets.clear();
    _rows = std::move(rows);
    // Counts every row, not only the live ones, so the scroll range fits the whole list.
    setMinimumHeight(2 * Margin + int(_rows.size()) * _rowHeight);
    // A new set of headers is read from its first row.
    _scrollArea->verticalScrollBar()->setValue(0);
    // Called directly, since setValue emits nothing when the bar is already at 0.
    UpdateVisibleRows();
}

qsizetype HeaderList::RowCount() const
{
    return _rows.size();
}

void HeaderList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout places the rows, so each live row is widened by hand.
    for (auto row = _rowWidgets.cbegin(); row != _rowWidgets.cend(); ++row)
        row.value()->resize(width() - 2 * Margin, _rowHeight);
    UpdateVisibleRows();
}

void HeaderList::UpdateVisibleRows()
{
    // The rows that meet the visible band of the scroll area, and no others.
    const int top = _scrollArea->verticalScrollBar()->value() - Margin;
    const int bottom = top + std::max(_scrollArea->viewport()->height(), 1);
    // Rows start at Margin; with a row height of 20, a scroll of 35 and a 100-pixel viewport, top
    // is 25 and bottom 125, so rows 1 to 6 are made.
    const qsizetype first = std::clamp<qsizetype>(top / _rowHeight, 0, _rows.size());
    // last is one past the end; the +1 keeps the row cut by the bottom edge.
    const qsizetype last = std::clamp<qsizetype>(bottom / _rowHeight + 1, first, _rows.size());

    for (auto row = _rowWidgets.begin(); row != _rowWidgets.end();) {
        if (row.key() < first || row.key() >= last) {
            delete row.value();
            row = _rowWidgets.erase(row);
        } else {
            ++row;
        }
    }
    for (qsizetype index = first; index < last; ++index) {
        if (!_rowWidgets.contains(index))
            _rowWidgets.insert(index, CreateRow(index));
    }
}

QWidget* HeaderList::CreateRow(qsizetype index)
{
    const auto& [name, value] = _rows[index];
    auto* row = new QWidget(this);
    row->setObjectName(u"headerRow"_s);

    auto* nameText = new QLabel(name, row);
    nameText->setObjectName(u"headerName"_s);
    nameText->setTextFormat(Qt::PlainText);
    nameText->setFont(_nameFont);
    nameText->setFixedWidth(NameWidth);
    QPalette namePalette = nameText->palette();
    namePalette.setColor(QPalette::WindowText, QColor(0xA9, 0xA9, 0xA9));
    nameText->setPalette(namePalette);

    auto* valueText = new QLabel(value, row);
    valueText->setObjectName(u"headerValue"_s);
    valueText->setTextFormat(Qt::PlainText);
    valueText->setFont(_valueFont);
    valueText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long value is cut off at the right edge instead of widening the pane.
    valueText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, RowMargin, 0, RowMargin);
    layout->setSpacing(0);
    layout->addWidget(nameText);
    layout->addWidget(valueText, 1);
    row->setGeometry(Margin, Margin + int(index) * _rowHeight, width() - 2 * Margin, _rowHeight);
    // A child added to a widget that is already shown stays hidden until shown.
    row->show();
    return row;
}

} // namespace Quorvel::UI
