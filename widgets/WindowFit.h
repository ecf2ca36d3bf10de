#pragma once

#include <QSize>

class QWidget;

namespace klt {

// What a window manager adds round a window, in the program's pixels: a title bar and thin
// borders. Qt learns the real frame only once the window is on screen; sizes chosen before
// that use these.
inline constexpr int kTitleBarAllowance = 30;
inline constexpr int kBorderAllowance = 4;

// The width that shows the window's whole title in its title bar: the title in the bold face
// most window managers use, and room beside it for the window's icon and three buttons.
int TitleWidth(const QWidget* window);

// wanted, made smaller where the screen the window is on (or the primary one) has less room
// once the window manager's frame is counted; never larger than wanted.
QSize FitToScreen(const QSize& wanted, const QWidget* window);

} // namespace klt
