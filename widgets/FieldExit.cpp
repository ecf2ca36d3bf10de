#include "widgets/FieldExit.h"

#include <QEvent>
#include <QFocusEvent>
#include <QObject>
#include <QWidget>

namespace klt {
namespace {

bool exitRunning = false;

class ExitFilter : public QObject {
public:
    ExitFilter(QWidget* control, std::function<void()> handler)
        : QObject(control), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut && LeavesForAnotherControl(static_cast<QFocusEvent*>(event)) &&
            !exitRunning) {
            exitRunning = true;
            handler_();
            exitRunning = false;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool LeavesForAnotherControl(const QFocusEvent* event) {
        switch (event->reason()) {
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
        case Qt::MenuBarFocusReason:
            return false;
        default:
            return true;
        }
    }

    std::function<void()> handler_;
};

} // namespace

void OnFieldExit(QWidget* control, std::function<void()> handler) {
    control->installEventFilter(new ExitFilter(control, std::move(handler)));
}

} // namespace klt
