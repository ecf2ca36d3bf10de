#pragma once

#include <QChar>
#include <QString>

class QWidget;

namespace klt {

// The letter after a single '&', lower case; a null QChar when the text has none ("&&" is an
// ampersand the user reads, not a mark).
QChar AccessKeyOf(const QString& text);
// The text as the user reads it, without its mark.
QString WithoutAccessKey(const QString& text);

// Gives every menu item and push button of the window an access key, none used twice where
// one Alt+letter could reach both: among the items of one menu; among the menu bar's titles
// and the buttons outside a tab page; and for each tab page, among its buttons and those.
// A key the text already carries is kept where it is free. Texts come from two languages and
// change at run time, so this runs again after each change of texts; a text the program has
// not replaced since the last run gets the same key again.
void AssignAccessKeys(QWidget* window);

} // namespace klt
