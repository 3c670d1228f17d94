#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <utility>

class QScrollArea;

namespace Quorvel::UI {

// The header rows of a response, stacked from the top inside a scroll area:
// a bold grey name 150 pixels wide and a selectable monospaced value. Only
// the rows in the visible part of the scroll area exist as widgets, so a
// response with thousands of headers costs no more than a screenful.
class HeaderList : public QWidget {
    Q_OBJECT

public:
    static constexpr int Margin = 10;
    static constexpr int NameWidth = 150;

    // Becomes the scroll area's widget.
    explicit HeaderList(QScrollArea* scrollArea);

    // Replaces every row: a name and its values joined for display.
    void SetRows(QList<std::pair<QString, QString>> rows);
    qsizetype RowCount() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateVisibleRows();
    QWidget* CreateRow(qsizetype index);

    QScrollArea* _scrollArea;
    QList<std::pair<QString, QString>> _rows;
    QMap<qsizetype, QWidget*> _rowWidgets;
    QFont _nameFont;
    QFont _valueFont;
    int _rowHeight = 1;
};

} // namespace Quorvel::UI
