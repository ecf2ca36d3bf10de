#pragma once

class QAction;
class QMenu;
class TMainForm;

// Another port while the program runs: the port dialog again, and the connection moved to the
// port chosen there, with the sensor found afresh as at start-up.
namespace klt {

// The menu item "Port..." before `before` in menu; its caption and hint come from the
// catalogue with the window's other texts.
QAction* AddPortMenuItem(QMenu* menu, QAction* before, TMainForm& form);

// Shows the port dialog and moves the connection to the port chosen there. The current port,
// Cancel, or No to the question about unstored changes leave everything as it was. True when
// the connection moved.
bool ChangePort(TMainForm& form);

} // namespace klt
