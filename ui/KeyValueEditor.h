#pragma once

#include "OrderedMap.h"

#include <QString>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace Quorvel::UI {

// Rows of key and value boxes, each with its own remove button, and an
// "+ Add Row" button below them. The rows are the only state: GetData reads
// the boxes every time it is called.
class KeyValueEditor : public QWidget {
    Q_OBJECT

public:
    explicit KeyValueEditor(QWidget* parent = nullptr);

    // Appends one row at the bottom showing key and value.
    void AddRow(const QString& key, const QString& value);

    // The rows' pairs in row order. Rows whose key is blank are left out; a
    // repeated key takes the lower row's value at the upper row's position.
    Core::OrderedMap<QString, QString> GetData() const;

    // Replaces every row with one row per entry, then one empty row.
    void SetData(const Core::OrderedMap<QString, QString>& data);

    // Removes every row, then appends one empty row.
    void Clear();

    // The controls that Tab visits, in order: each row's key, value and
    // remove button, then "+ Add Row".
    QList<QWidget*> FocusOrder() const;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RemoveAllRows();
    void MoveFocusOutOf(QWidget* row);

    QVBoxLayout* _rowsPanel;
    QPushButton* _addButton;
    QWidget* _content;
};

} // namespace Quorvel::UI
