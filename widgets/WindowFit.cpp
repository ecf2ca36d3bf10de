/*
 * Estimates window sizes before the window manager reports its frame. TitleWidth measures the
 * title in the bold application font plus room for the title-bar buttons, and FitToScreen limits a
 * wanted size to the screen's available area minus the frame allowances.
 */
#include "widgets/WindowFit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace klt {

namespace {

constexpr int kTitleButtons = 4;
constexpr int kTitleButtonWidth = 24;

} // namespace

int TitleWidth(const QWidget* window) {
    if (!window || window->windowTitle().isEmpty())
        return 0;
    QFont title = QApplication::font();
    title.setBold(true);
    return QFontMetrics(title).horizontalAdvance(window->windowTitle()) + kTitleButtons * kTitleButtonWidth;
}

QSize FitToScreen(const QSize& wanted, const QWidget* window) {
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return wanted;
    const QSize room =
        screen->availableSize() - QSize(2 * kBorderAllowance, kTitleBarAllowance + kBorderAllowance);
    return wanted.boundedTo(room);
}

} // namespace klt
