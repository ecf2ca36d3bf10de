#include "widgets/FieldExit.h"

#include <QEvent>
#include <QFocusEvent>
#include <QObject>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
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

// Every tab page on the way up to the window shows the control.
void BringPagesToFront(QWidget* control) {
    for (QWidget* parent = control->parentWidget(); parent; parent = parent->parentWidget()) {
        auto* tabs = qobject_cast<QTabWidget*>(parent);
        if (!tabs)
            continue;
        for (int index = 0; index < tabs->count(); ++index) {
            if (tabs->widget(index)->isAncestorOf(control)) {
                tabs->setCurrentIndex(index);
                break;
            }
        }
    }
}

} // namespace

void ReturnFocus(QWidget* control) {
    // On a page that a tab change is hiding, the focus would only be taken away again as the
    // change goes on, which would count as leaving the control a second time.
    if (control->isVisibleTo(control->window()))
        control->setFocus();
    // Once the tab change is over, the page comes back to the front.
    QTimer::singleShot(0, control, [guarded = QPointer<QWidget>(control)] {
        if (!guarded)
            return;
        BringPagesToFront(guarded);
        guarded->setFocus();
    });
}

void OnFieldExit(QWidget* control, std::function<void()> handler) {
    control->installEventFilter(new ExitFilter(control, std::move(handler)));
}

} // namespace klt
