/*
 * Reads what a user sees on a Qt control by trying one cast after another. Actions and menus come
 * first, then widgets, where a page of a tab widget gives its tab text before its own kind is
 * tried. Radio groups and combo boxes give their items and selected index; other controls give an
 * empty list, an empty string or kNoIndex.
 */
#include "support/ControlText.h"

#include "widgets/RadioGroup.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>

namespace klt::test {

namespace {
// A tab page's parent is the tab widget's inner QStackedWidget, whose parent is the QTabWidget;
// any other parent chain gives null.
QTabWidget* tabsOf(QWidget* page) {
    QWidget* stack = page->parentWidget();
    return qobject_cast<QStackedWidget*>(stack) ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}
} // namespace

QString textOf(QObject* control) {
    if (auto* action = qobject_cast<QAction*>(control))
        return action->isSeparator() ? QStringLiteral("-") : action->text();
    if (auto* menu = qobject_cast<QMenu*>(control))
        return menu->title();
    auto* widget = qobject_cast<QWidget*>(control);
    if (!widget)
        return {};
    // Checked before the group, button and label casts, so a group box used as a tab page reports
    // its tab text, not its title.
    if (QTabWidget* tabs = tabsOf(widget))
        return tabs->tabText(tabs->indexOf(widget));
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        return group->title();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    return {};
}

QStringList itemsOf(QObject* control) {
    if (auto* group = qobject_cast<TRadioGroup*>(control))
        return group->items();
    QStringList items;
    if (auto* combo = qobject_cast<QComboBox*>(control))
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
    return items;
}

int indexOf(QObject* control) {
    if (auto* group = qobject_cast<TRadioGroup*>(control))
        return group->itemIndex();
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentIndex();
    return kNoIndex;
}

QString hintOf(QObject* control) {
    QString tip;
    QString status;
    if (auto* action = qobject_cast<QAction*>(control)) {
        tip = action->toolTip();
        status = action->statusTip();
    } else if (auto* widget = qobject_cast<QWidget*>(control)) {
        tip = widget->toolTip();
        status = widget->statusTip();
    }
    // Equal tips, two empty ones included, come back as one string; tip "Save" with an empty
    // status tip gives "<tool tip Save> <status tip >".
    return tip == status ? tip : QStringLiteral("<tool tip %1> <status tip %2>").arg(tip, status);
}

} // namespace klt::test
