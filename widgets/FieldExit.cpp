#include "widgets/FieldExit.h"

#include "widgets/EditedMark.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace klt {
namespace {

bool exitRunning = false;

bool LeavesForAnotherControl(const QFocusEvent* event) {
    switch (event->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return false;
    default:
        return true;
    }
}

// Runs handler as the exit handler of the control being left, unless another one runs.
void RunExitHandler(const std::function<void()>& handler) {
    if (exitRunning)
        return;
    exitRunning = true;
    handler();
    exitRunning = false;
}

class ExitFilter : public QObject {
public:
    ExitFilter(QWidget* control, std::function<void()> handler)
        : QObject(control), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut && LeavesForAnotherControl(static_cast<QFocusEvent*>(event)))
            RunExitHandler(handler_);
        return QObject::eventFilter(watched, event);
    }

private:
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

bool writeWhileTyping = false;
// What a command waits for after committing typed text (the writes reaching the sensor).
std::function<void()> waitForCommittedWrites;

// A field whose typed text waits for the user's commit: it remembers what the program showed
// there, and runs the field's change handler once more for the committed text.
class TypedEntry : public QObject {
public:
    TypedEntry(QLineEdit* field, std::function<void()> onChange, std::function<void()> onExit,
               std::function<QString()> tip)
        : QObject(field), field_(field), onChange_(std::move(onChange)), onExit_(std::move(onExit)),
          tip_(std::move(tip)), shown_(field->text()) {
        All().push_back(this);
        // The user's edits announce themselves before the change they make.
        connect(field, &QLineEdit::textEdited, this, [this] { userEdit_ = true; });
        connect(field, &QLineEdit::textChanged, this, [this] { Changed(); });
        field->installEventFilter(this);
    }
    ~TypedEntry() override { std::erase(All(), this); }

    static std::vector<TypedEntry*>& All() {
        static std::vector<TypedEntry*> entries;
        return entries;
    }
    static TypedEntry* Of(const QWidget* field) {
        const auto& entries = All();
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [field](const TypedEntry* e) { return e->field_ == field; });
        return found == entries.end() ? nullptr : *found;
    }

    bool Pending() const { return pending_; }
    bool MayWrite() const { return writeWhileTyping || (!pending_ && !restoring_); }
    const QString& Shown() const { return shown_; }

    void Show(const QString& text) {
        shown_ = text;
        if (!pending_)
            field_->setText(text);
    }

    // Sends the typed text through the change handler; a text that is no value stays typed,
    // as nothing went out. True when something went out.
    bool Commit() {
        if (!pending_)
            return false;
        SetPending(false);
        // Typed and changed back: the sensor holds it already.
        if (field_->text() == shown_)
            return false;
        onChange_();
        if (IsMarkedInvalid(field_)) {
            SetPending(true);
            return false;
        }
        // What the sensor is given now; the page shows its answer when it comes.
        shown_ = field_->text();
        return true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != field_)
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Commit();
            } else if (key == Qt::Key_Escape && pending_) {
                PutShownBack();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            const auto* focus = static_cast<QFocusEvent*>(event);
            if (LeavesForAnotherControl(focus)) {
                RunExitHandler([this] {
                    // A field disabled under the user's hands (the sensor went away, a store
                    // holds the pages) loses the focus without being left: the typing waits.
                    if (field_->isEnabled())
                        Commit();
                    if (onExit_)
                        onExit_();
                });
            } else if (focus->reason() != Qt::ActiveWindowFocusReason && !OwnMenuOpens()) {
                // The window's menu: whatever the user picks there works with the value.
                if (CommitTypedEntries() && waitForCommittedWrites)
                    waitForCommittedWrites();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Changed() {
        const bool byUser = std::exchange(userEdit_, false);
        if (byUser && !writeWhileTyping) {
            SetPending(true);
        } else if (!byUser && !restoring_) {
            // The program's text goes out as it is, and is what Escape puts back later.
            SetPending(false);
            shown_ = field_->text();
        }
        onChange_();
    }

    void SetPending(bool pending) {
        pending_ = pending;
        if (pending)
            MarkTyped(field_, tip_ ? tip_() : QString());
        else
            ClearTyped(field_);
    }

    void PutShownBack() {
        SetPending(false);
        // The change handler judges the text again (taking away an invalid mark) and sends
        // nothing: the sensor holds it.
        restoring_ = true;
        field_->setText(shown_);
        restoring_ = false;
    }

    // The field's own context menu (cut, copy, paste) is part of typing.
    bool OwnMenuOpens() const {
        const QWidget* popup = QApplication::activePopupWidget();
        return popup && popup->parentWidget() == field_;
    }

    QLineEdit* field_;
    std::function<void()> onChange_;
    std::function<void()> onExit_;
    std::function<QString()> tip_;
    QString shown_;
    bool pending_ = false;
    bool userEdit_ = false;
    bool restoring_ = false;
};

// Closing the window and the shortcuts of its actions commit first.
class CommandFilter : public QObject {
public:
    explicit CommandFilter(QWidget* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool command =
            (watched == window_ && event->type() == QEvent::Close) || event->type() == QEvent::Shortcut;
        if (command && CommitTypedEntries() && waitForCommittedWrites)
            waitForCommittedWrites();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
};

} // namespace

void SetWriteWhileTyping(bool on) {
    if (on)
        CommitTypedEntries();
    writeWhileTyping = on;
}

bool WriteWhileTyping() {
    return writeWhileTyping;
}

void BindTypedEntry(QLineEdit* field, std::function<void()> onChange, std::function<void()> onExit,
                    std::function<QString()> typedTip) {
    new TypedEntry(field, std::move(onChange), std::move(onExit), std::move(typedTip));
}

bool MayWrite(const QWidget* field) {
    const TypedEntry* entry = TypedEntry::Of(field);
    return !entry || entry->MayWrite();
}

void ShowFieldText(QLineEdit* field, const QString& text) {
    if (TypedEntry* entry = TypedEntry::Of(field))
        entry->Show(text);
    else
        field->setText(text);
}

QString ShownText(const QLineEdit* field) {
    const TypedEntry* entry = TypedEntry::Of(field);
    return entry && entry->Pending() ? entry->Shown() : field->text();
}

bool CommitTypedEntries() {
    bool committed = false;
    // A commit runs page handlers; should one of them bind a field, the walk goes on unharmed.
    const std::vector<TypedEntry*> entries = TypedEntry::All();
    for (TypedEntry* entry : entries)
        committed = entry->Commit() || committed;
    return committed;
}

void CommitTypingBeforeCommands(QWidget* window, std::function<void()> waitForWrites) {
    waitForCommittedWrites = std::move(waitForWrites);
    auto* filter = new CommandFilter(window);
    window->installEventFilter(filter);
    for (QAction* action : window->findChildren<QAction*>())
        action->installEventFilter(filter);
}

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
