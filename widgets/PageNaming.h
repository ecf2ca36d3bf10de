#pragma once

#include <QString>

class QWidget;

namespace klt {

// The twin pages are built from one form whose controls carry the name without the page's
// prefix ("MinPosition"); this gives each control its full name ("Function2MinPosition"), by
// which the rest of the program and the tests find it.
void PrefixControlNames(QWidget* page, const QString& prefix);

} // namespace klt
