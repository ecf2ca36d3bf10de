#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace klt {

// Every message box and modal dialog of the program goes through here, so that tests can
// answer them (and see what was asked) instead of blocking in exec().
class Messages {
public:
    enum class Buttons { Ok, YesNo, YesNoCancel };
    struct Request {
        QString text;
        QString title;
        Buttons buttons = Buttons::Ok;
        QMessageBox::Icon icon = QMessageBox::Warning;
        // Captions that replace the standard ones, in the order of the buttons (Yes, No,
        // Cancel); an empty list or entry keeps the standard caption.
        QStringList buttonTexts = {};
    };
    using Responder = std::function<QMessageBox::StandardButton(const Request&)>;
    // Receives a modal dialog about to be shown; returns its result instead of exec().
    using DialogResponder = std::function<int(QDialog&)>;

    static QMessageBox::StandardButton show(QWidget* parent, const Request& request);
    // The box show() puts on screen when no responder answers, not yet shown.
    static std::unique_ptr<QMessageBox> makeBox(QWidget* parent, const Request& request);
    static void ok(QWidget* parent, const QString& text, const QString& title,
                   QMessageBox::Icon icon = QMessageBox::Warning);
    static bool yesNo(QWidget* parent, const QString& text, const QString& title);
    // Yes, No or Cancel, with the captions given for the three buttons.
    static QMessageBox::StandardButton yesNoCancel(QWidget* parent, const QString& text, const QString& title,
                                                   const QStringList& buttonTexts);

    // Shows a modal dialog: exec() unless a test has put a responder in place.
    static int exec(QDialog& dialog);

    // nullptr gives the real boxes back.
    static void setResponder(Responder responder);
    static void setDialogResponder(DialogResponder responder);
};

} // namespace klt
