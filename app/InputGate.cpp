/*
 * Swallows input aimed outside the allowed widget and its children, using an application-wide
 * event filter that lives exactly as long as the object. Escape calls cancel while the allowed
 * widget exists.
 */
#include "app/InputGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace klt {

InputGate::InputGate(QObject* allowed, std::function<void()> cancel, std::function<void()> held)
    : allowed_(allowed), cancel_(std::move(cancel)), held_(std::move(held)) {
    QCoreApplication::instance()->installEventFilter(this);
}

InputGate::~InputGate() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool InputGate::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        // allowed_ is a QPointer; once that widget is gone, Escape falls through and is blocked.
        if (allowed_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancel_();
            return true;
        }
        [[fallthrough]];
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        if (IsAllowed(watched))
            return false;
        // Only presses call held, so one click reports once, not again on release.
        if (held_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress))
            held_();
        return true;
    default:
        return false;
    }
}

bool InputGate::IsAllowed(QObject* watched) const {
    // With allowed_ null no object matches, so everything is blocked.
    for (QObject* object = watched; object; object = object->parent())
        if (object == allowed_)
            return true;
    return false;
}

} // namespace klt
