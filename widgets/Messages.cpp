/*
 * Routes every message box and modal dialog through two process-wide hooks held in function-local
 * statics. show and exec call the hook when one is set, and otherwise build the real widget and
 * run its exec(). ok, yesNo and yesNoCancel only fill in a Request for show. makeBox builds the
 * box, replaces the button captions, sets the default and escape buttons and assigns access keys.
 */
#include "widgets/Messages.h"

#include "widgets/AccessKeys.h"

#include <QAbstractButton>
#include <QDialog>

namespace klt {

namespace {
// Constructed on first call, so their order relative to other statics does not matter.
Messages::Responder& responder() {
    static Messages::Responder r;
    return r;
}
Messages::DialogResponder& dialogResponder() {
    static Messages::DialogResponder r;
    return r;
}
} // namespace

QMessageBox::StandardButton Messages::show(QWidget* parent, const Request& request) {
    if (responder())
        return responder()(request);
    // The temporary unique_ptr deletes the box once exec returns the standard button that was
    // chosen.
    return static_cast<QMessageBox::StandardButton>(makeBox(parent, request)->exec());
}

std::unique_ptr<QMessageBox> Messages::makeBox(QWidget* parent, const Request& request) {
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    if (request.buttons == Buttons::YesNo)
        buttons = QMessageBox::Yes | QMessageBox::No;
    else if (request.buttons == Buttons::YesNoCancel)
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    auto box = std::make_unique<QMessageBox>(request.icon, request.title, request.text, buttons, parent);
    const QMessageBox::StandardButton order[] = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    // Captions match Yes, No and Cancel by position, and anything past three is ignored. An
    // Ok-only box has none of these buttons, so button() finds nothing and no caption changes.
    for (qsizetype index = 0; index < request.buttonTexts.size() && index < 3; ++index) {
        QAbstractButton* button = box->button(order[index]);
        if (button && !request.buttonTexts[index].isEmpty())
            button->setText(request.buttonTexts[index]);
    }
    if (request.buttons == Buttons::YesNo) {
        // Every yes/no question of the program starts something the sensor cannot take back:
        // a hasty Enter answers No.
        box->setEscapeButton(QMessageBox::No);
        box->setDefaultButton(QMessageBox::No);
    }
    if (request.buttons == Buttons::YesNoCancel) {
        // Escape and the window's close box mean "do nothing", whatever the captions say.
        box->setEscapeButton(QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Cancel);
    }
    AssignAccessKeys(box.get());
    return box;
}

void Messages::ok(QWidget* parent, const QString& text, const QString& title, QMessageBox::Icon icon) {
    show(parent, Request{text, title, Buttons::Ok, icon});
}

bool Messages::yesNo(QWidget* parent, const QString& text, const QString& title) {
    // Any answer other than Yes, including a responder's Cancel or Ok, counts as no.
    return show(parent, Request{text, title, Buttons::YesNo, QMessageBox::Question}) == QMessageBox::Yes;
}

QMessageBox::StandardButton Messages::yesNoCancel(QWidget* parent, const QString& text, const QString& title,
                                                  const QStringList& buttonTexts) {
    return show(parent, Request{text, title, Buttons::YesNoCancel, QMessageBox::Question, buttonTexts});
}

int Messages::exec(QDialog& dialog) {
    if (dialogResponder())
        return dialogResponder()(dialog);
    return dialog.exec();
}

// Replaces the hook for every later call; an empty function sends show back to real boxes.
void Messages::setResponder(Responder r) {
    responder() = std::move(r);
}
void Messages::setDialogResponder(DialogResponder r) {
    dialogResponder() = std::move(r);
}

} // namespace klt
