#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace klt {

// The hourglass for the length of a blocking stretch. Every path out of the stretch gives the
// arrow back exactly once, so that the override stack never keeps a stray hourglass.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { release(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    // The arrow before the stretch is over, e.g. before a message box.
    void release() {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
        active_ = false;
    }

private:
    bool active_ = true;
};

} // namespace klt
