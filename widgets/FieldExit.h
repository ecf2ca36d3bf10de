#pragma once

#include <functional>

class QWidget;

namespace klt {

// Runs handler when the user leaves the control for another control of the same window: by
// the mouse, Tab or a shortcut. Losing the focus to another window, a message box, a popup or
// the menu bar is no leaving: the user comes back to the same place.
//
// A handler may show a message and give the focus back to its control. Whatever other
// control lost the focus meanwhile was never really entered by the user, so no exit handler
// runs while another one is still running; two fields with bad text can then never bounce
// the focus and their messages between them.
void OnFieldExit(QWidget* control, std::function<void()> handler);

} // namespace klt
