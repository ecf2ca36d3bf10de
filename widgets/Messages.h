#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace klt {

// Every message box and modal dialog of the program goes through here, so that tests can
// answer them (and see what was asked) instead of blocking in exec().
class Messages {
public:
    enum class Buttons { Ok, YesNo };
    struct Request {
        QString text;
        QString title;
        Buttons buttons = Buttons::Ok;
        QMessageBox::Icon icon = QMessageBox::Warning;
    };
    using Responder = std::function<QMessageBox::StandardButton(const Request&)>;
    // Receives a modal dialog about to be shown; returns its result instead of exec().
    using DialogResponder = std::function<int(QDialog&)>;

    static QMessageBox::StandardButton show(QWidget* parent, const Request& request);
    static void ok(QWidget* parent, const QString& text, const QString& title,
                   QMessageBox::Icon icon = QMessageBox::Warning);
    static bool yesNo(QWidget* parent, const QString& text, const QString& title);

    // Shows a modal dialog: exec() unless a test has put a responder in place.
    static int exec(QDialog& dialog);

    // nullptr gives the real boxes back.
    static void setResponder(Responder responder);
    static void setDialogResponder(DialogResponder responder);
};

} // namespace klt
