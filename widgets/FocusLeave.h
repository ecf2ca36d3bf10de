#pragma once

#include <functional>

class QWidget;

namespace klt {

// Runs `handler` each time the user moves the focus away from `field` to another control of
// the same window (Tab, a click elsewhere, code moving the focus). A window losing activation
// (another program, a message box coming up) is no leaving of the field: its check would
// otherwise run again behind every box it shows. The handler may put the focus back.
void OnFocusLeave(QWidget* field, std::function<void()> handler);

} // namespace klt
