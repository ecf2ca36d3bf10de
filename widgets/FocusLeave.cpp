/*
 * Installs a filter object, parented to the field so it is deleted with it, that watches the
 * field's focus-out events and calls the handler unless the focus left because the window lost
 * activation or a popup opened.
 */
#include "widgets/FocusLeave.h"

#include <QEvent>
#include <QFocusEvent>
#include <QObject>
#include <QWidget>

namespace klt {

namespace {

class FocusLeaveFilter : public QObject {
public:
    FocusLeaveFilter(QWidget* field, std::function<void()> handler)
        : QObject(field), handler_(std::move(handler)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                handler_();
        }
        // The filter only observes: the event is passed on, so the field still handles its own
        // focus-out.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> handler_;
};

} // namespace

void OnFocusLeave(QWidget* field, std::function<void()> handler) {
    field->installEventFilter(new FocusLeaveFilter(field, std::move(handler)));
}

} // namespace klt
