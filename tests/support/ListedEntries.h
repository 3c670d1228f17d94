#pragma once

#include <QAccessible>
#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QList>
#include <QRect>
#include <QString>
#include <QTest>
#include <QWidget>

#include <functional>
#include <optional>

// The entries of a list as a screen reader finds them: its named elements in
// order, each with its place on the screen. Tests reach the explorer's files
// this way, and click and focus them at that place, as a user does.
struct ListedEntry {
    QString Name;
    QRect GlobalRect;

    QPoint Centre() const { return GlobalRect.center(); }
};

// What the event loop has yet to show is not on the screen yet: settle runs
// it first (not from inside an event handler, which it would re-enter).
inline QList<ListedEntry> ListedEntries(QWidget* list, bool settle = true)
{
    if (settle)
        QCoreApplication::processEvents();
    QList<ListedEntry> entries;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* element) {
        // With no screen reader running, Qt does not tell a list's interface
        // that its rows changed; a reader would be told, so it is told here.
        if (QAccessibleTableInterface* table = element->tableInterface()) {
            QAccessibleTableModelChangeEvent reset(element->object(), QAccessibleTableModelChangeEvent::ModelReset);
            table->modelChange(&reset);
        }
        const int count = element->childCount();
        if (count == 0) {
            // A hidden widget is gone from the list; an entry scrolled out of
            // view is still in it.
            const auto* widget = qobject_cast<const QWidget*>(element->object());
            const QString name = element->text(QAccessible::Name);
            if ((!widget || widget->isVisible()) && !name.isEmpty())
                entries.append({name, element->rect()});
            return;
        }
        for (int i = 0; i < count; ++i) {
            if (QAccessibleInterface* child = element->child(i))
                walk(child);
        }
    };
    if (QAccessibleInterface* root = QAccessible::queryAccessibleInterface(list))
        walk(root);
    return entries;
}

inline std::optional<ListedEntry> FindEntry(QWidget* list, const QString& name)
{
    for (const ListedEntry& entry : ListedEntries(list)) {
        if (entry.Name == name)
            return entry;
    }
    return std::nullopt;
}

// The widget that a mouse event at a point on the screen goes to.
inline QWidget* WidgetAt(QWidget* window, const QPoint& global)
{
    const QPoint local = window->mapFromGlobal(global);
    QWidget* child = window->childAt(local);
    return child ? child : window;
}

inline void ClickAt(QWidget* window, const QPoint& global, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget* target = WidgetAt(window, global);
    QTest::mouseClick(target, button, {}, target->mapFromGlobal(global));
}

inline void RightClickMenuAt(QWidget* window, const QPoint& global)
{
    QWidget* target = WidgetAt(window, global);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, target->mapFromGlobal(global), global);
    QCoreApplication::sendEvent(target, &rightClick);
}

// The control that takes the keyboard focus when a point is clicked.
inline QWidget* FocusTargetAt(QWidget* window, const QPoint& global)
{
    QWidget* widget = WidgetAt(window, global);
    while (widget && widget->focusPolicy() == Qt::NoFocus)
        widget = widget->parentWidget();
    return widget;
}

// The scroll area that a widget lies in, or that it is.
inline QAbstractScrollArea* ScrollAreaOf(QWidget* widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            return area;
    }
    return nullptr;
}
