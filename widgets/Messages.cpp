#include "widgets/Messages.h"

#include <QDialog>

namespace klt {

namespace {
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
    QMessageBox box(
        request.icon, request.title, request.text,
        request.buttons == Buttons::YesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void Messages::ok(QWidget* parent, const QString& text, const QString& title, QMessageBox::Icon icon) {
    show(parent, Request{text, title, Buttons::Ok, icon});
}

bool Messages::yesNo(QWidget* parent, const QString& text, const QString& title) {
    return show(parent, Request{text, title, Buttons::YesNo, QMessageBox::Question}) == QMessageBox::Yes;
}

int Messages::exec(QDialog& dialog) {
    if (dialogResponder())
        return dialogResponder()(dialog);
    return dialog.exec();
}

void Messages::setResponder(Responder r) {
    responder() = std::move(r);
}
void Messages::setDialogResponder(DialogResponder r) {
    dialogResponder() = std::move(r);
}

} // namespace klt
