#include "KeyValueEditor.h"

#include "GrowingLineEdit.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace Quorvel::UI {

namespace {

// A row's layout holds its key box, its value box and its remove button, in that order.
constexpr int KeyPart = 0;
constexpr int ValuePart = 1;
constexpr int RemovePart = 2;

QWidget* RowPart(QWidget* row, int position)
{
    return row->layout()->itemAt(position)->widget();
}

QLineEdit* RowBox(QWidget* row, int position)
{
    return static_cast<QLineEdit*>(RowPart(row, position));
}

bool IsBlank(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

} // namespace

KeyValueEditor::KeyValueEditor(QWidget* parent)
    : QWidget(parent)
{
    // Rows, top to bottom in the order they were added.
    auto* rowsHost = new QWidget;
    _rowsPanel = new QVBoxLayout(rowsHost);
    _rowsPanel->setContentsMargins(0, 0, 0, 0);
    _rowsPanel->setSpacing(5);

    // The add button stays as wide as its caption.
    _addButton = new QPushButton(u"+ Add Row"_s);
    _addButton->setObjectName(u"AddRowButton"_s);
    connect(_addButton, &QPushButton::clicked, this, [this] { AddRow(QString(), QString()); });

    // Scrolls vertically only; the scroll bar shows when the rows outgrow the space.
    _content = new QWidget;
    // Every change of the rows asks for a new size, so the builder grows with them.
    _content->installEventFilter(this);
    auto* scrollArea = new QScrollArea;
    scrollArea->setFrameShape(QFrame::NoFrame);
    // It shows nothing of its own to focus.
    scrollArea->setFocusPolicy(Qt::NoFocus);
    scrollArea->setWidgetResizable(true);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* contentLayout = new QVBoxLayout(_content);
    contentLayout->setContentsMargins(5, 5, 5, 5);
    contentLayout->setSpacing(5);
    contentLayout->addWidget(rowsHost);
    contentLayout->addWidget(_addButton, 0, Qt::AlignLeft);
    contentLayout->addStretch(1);
    scrollArea->setWidget(_content);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollArea);

    AddRow(QString(), QString());
}

QSize KeyValueEditor::sizeHint() const
{
    // As tall as all the rows; the scroll bar is for when the window has less room.
    return _content->sizeHint();
}

bool KeyValueEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _content && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void KeyValueEditor::AddRow(const QString& key, const QString& value)
{
    auto* row = new QWidget;
    row->setObjectName(u"KeyValueRow"_s);

    // Qt's line edits cut text at 32767 characters by default; a long header
    // value must come back exactly as it went in.
    auto* keyBox = new QLineEdit;
    keyBox->setObjectName(u"KeyInput"_s);
    keyBox->setMaxLength(std::numeric_limits<int>::max());
    keyBox->setText(key);
    keyBox->setPlaceholderText(u"Key"_s);
    keyBox->setFixedWidth(200);

    auto* valueBox = new GrowingLineEdit;
    valueBox->setObjectName(u"ValueInput"_s);
    valueBox->setMaxLength(std::numeric_limits<int>::max());
    valueBox->setText(value);
    valueBox->setPlaceholderText(u"Value"_s);
    valueBox->setMinimumWidth(200);

    auto* removeButton = new QPushButton(u"×"_s);
    removeButton->setObjectName(u"RemoveRowButton"_s);
    // Red while enabled; a disabled editor greys it like any other button.
    QPalette palette = removeButton->palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(0xFF, 0x00, 0x00));
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, QColor(0xFF, 0x00, 0x00));
    removeButton->setPalette(palette);
    // Square, rather than the wide minimum that the style gives captioned buttons.
    removeButton->setFixedWidth(removeButton->sizeHint().height());
    // The button sits inside the row it deletes, so the row goes out of the
    // layout at once and is destroyed once the click has been handled.
    connect(removeButton, &QPushButton::clicked, row, [this, row] {
        MoveFocusOutOf(row);
        _rowsPanel->removeWidget(row);
        row->hide();
        row->deleteLater();
    });

    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(5);
    rowLayout->addWidget(keyBox);
    rowLayout->addWidget(valueBox);
    rowLayout->addWidget(removeButton);
    rowLayout->addStretch(1);

    _rowsPanel->addWidget(row);
}

void KeyValueEditor::MoveFocusOutOf(QWidget* row)
{
    // The focus goes to the remove button that takes the row's place, or
    // to "+ Add Row" after the last row, not on to the window's next control.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !row->isAncestorOf(focused))
        return;
    const int next = _rowsPanel->indexOf(row) + 1;
    QWidget* target = next < _rowsPanel->count() ? RowPart(_rowsPanel->itemAt(next)->widget(), RemovePart) : _addButton;
    target->setFocus(Qt::OtherFocusReason);
}

QList<QWidget*> KeyValueEditor::FocusOrder() const
{
    QList<QWidget*> order;
    for (int i = 0; i < _rowsPanel->count(); ++i) {
        QWidget* row = _rowsPanel->itemAt(i)->widget();
        for (const int part : {KeyPart, ValuePart, RemovePart})
            order.append(RowPart(row, part));
    }
    order.append(_addButton);
    return order;
}

Core::OrderedMap<QString, QString> KeyValueEditor::GetData() const
{
    Core::OrderedMap<QString, QString> data;
    for (int i = 0; i < _rowsPanel->count(); ++i) {
        QWidget* row = _rowsPanel->itemAt(i)->widget();
        const QString key = RowBox(row, KeyPart)->text();
        if (IsBlank(key))
            continue;
        data.Set(key, RowBox(row, ValuePart)->text());
    }
    return data;
}

void KeyValueEditor::SetData(const Core::OrderedMap<QString, QString>& data)
{
    RemoveAllRows();
    for (const auto& [key, value] : data)
        AddRow(key, value);
    AddRow(QString(), QString());
}

void KeyValueEditor::Clear()
{
    RemoveAllRows();
    AddRow(QString(), QString());
}

void KeyValueEditor::RemoveAllRows()
{
    while (QLayoutItem* item = _rowsPanel->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace Quorvel::UI
