#pragma once

#include <QString>
#include <QStringList>

class QObject;

namespace klt::test {

// What a user reads on a control, whatever kind it is: a menu's title, an item's caption
// ("-" for a separator), a tab page's tab text, a group's title, a button's or label's text,
// an edit's text.
QString textOf(QObject* control);
// The items of a radio group or a drop-down list.
QStringList itemsOf(QObject* control);
// The selected item of a radio group or drop-down list; kNoIndex for other controls.
inline constexpr int kNoIndex = -2;
int indexOf(QObject* control);
// The hint as the user meets it; "<tool tip ...> <status tip ...>" when the two disagree.
QString hintOf(QObject* control);

} // namespace klt::test
