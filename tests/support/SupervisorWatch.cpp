/*
 * Watches the main window while a test polls it through the rig. On construction it finds the
 * lamp, status text, animation, page control and update button by object name, hooks the lamp's
 * colour changes and installs responders for message boxes and dialogs. Each lamp change is logged
 * together with the status text and whether the wait cursor showed at that moment. Each message
 * box is kept and answered with OK, and each disconnect warning is counted and handed to
 * onWarning. The destructor removes the hook and both responders and drops any override cursors
 * left behind.
 */
#include "support/SupervisorWatch.h"

#include "link/AnalogCom.h"
#include "widgets/ConnectionAnimation.h"
#include "widgets/ShapeLed.h"

#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace klt::test {

// These are the exact colours that colorName turns into words; any other shade is logged by its
// name.
const QColor SupervisorWatch::kYellow(255, 255, 0);
const QColor SupervisorWatch::kGreen(0, 128, 0);
const QColor SupervisorWatch::kRed(255, 0, 0);

namespace {

// Matching is exact: green here is (0, 128, 0), so a lamp set to (0, 255, 0) is logged as
// "#00ff00", not "green".
QString colorName(const QColor& color) {
    if (color == SupervisorWatch::kYellow)
        return QStringLiteral("yellow");
    if (color == SupervisorWatch::kGreen)
        return QStringLiteral("green");
    if (color == SupervisorWatch::kRed)
        return QStringLiteral("red");
    return color.name();
}

} // namespace

SupervisorWatch::SupervisorWatch(MainFormRig& r)
    : rig(r), form(r.form()), led(form.findChild<TShapeLed*>(QStringLiteral("StatusLED"))),
      statusText(form.findChild<QLabel*>(QStringLiteral("StatusText"))),
      animation(form.findChild<TConnectionAnimation*>(QStringLiteral("ConnectionAnimation"))),
      pages(form.findChild<QTabWidget*>(QStringLiteral("ParameterPage"))),
      updateButton(form.findChild<QPushButton*>(QStringLiteral("EEPROMUpdateButton"))),
      onWarning([](QDialog& dialog) { return press(dialog, "AbortButton"); }) {
    // led is the context object, so the connection also ends if the lamp is destroyed first.
    ledHook_ = QObject::connect(led, &TShapeLed::colorChanged, led, [this](const QColor& color) {
        ledSteps << LedStep{colorName(color), statusText->text(), hourglassShown()};
    });
    Messages::setResponder([this](const Messages::Request& request) {
        boxes << request;
        // Once a box has come up under the wait cursor, this flag stays true until the test resets
        // it.
        hourglassAtBox = hourglassAtBox || hourglassShown();
        return QMessageBox::Ok;
    });
    // Only the disconnect warning is counted and handed to the test; any other dialog keeps the
    // result it already has.
    Messages::setDialogResponder([this](QDialog& dialog) {
        if (dialog.objectName() != QLatin1String("TDisconnectWarningForm"))
            return dialog.result();
        ++warnings;
        return onWarning(dialog);
    });
}

SupervisorWatch::~SupervisorWatch() {
    // The window may outlive the watch, and a read still running reports to it.
    QObject::disconnect(ledHook_);
    Messages::setResponder(nullptr);
    Messages::setDialogResponder(nullptr);
    // A failed test must not leave its hourglass to the next one.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

QStringList SupervisorWatch::colors() const {
    QStringList out;
    for (const LedStep& step : ledSteps)
        out << step.color;
    return out;
}

bool SupervisorWatch::connectedItemsAre(bool enabled) const {
    const auto item = [this](const char* name) {
        return form.findChild<QAction*>(QLatin1String(name))->isEnabled();
    };
    return pages->isEnabled() == enabled && item("FileOpenItem") == enabled &&
           item("FileSaveAsItem") == enabled && item("Restorefactorysettings") == enabled;
}

// ledSteps is cleared first, so during connectingPoll it holds only the last attempt.
bool SupervisorWatch::poll() {
    ledSteps.clear();
    const bool timerOn = rig.poll();
    if (!timerOn)
        qWarning("the poll left Timer1 disabled");
    if (QGuiApplication::overrideCursor())
        qWarning("the poll left an override cursor behind");
    return timerOn && !QGuiApplication::overrideCursor();
}

// Unlike MainFormRig::connect, this runs the second poll even when the first one already
// connected.
bool SupervisorWatch::connect() {
    return poll() && connectingPoll() && form.SensorConnected;
}

// beforeEach is captured by reference, which holds because the rig calls the lambda only within
// this call.
bool SupervisorWatch::connectingPoll(const std::function<void()>& beforeEach) {
    return rig.connectingPoll([&] {
        if (beforeEach)
            beforeEach();
        return poll();
    });
}

bool SupervisorWatch::pollHearingAll(const std::function<void()>& beforeEach) {
    return rig.pollHearingAll([&] {
        if (beforeEach)
            beforeEach();
        return poll();
    });
}

// Only a wait cursor counts; an override cursor of any other shape does not.
bool SupervisorWatch::hourglassShown() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

// Returns the result the click left on the dialog, which the dialog responder passes back as the
// dialog's answer.
int SupervisorWatch::press(QDialog& dialog, const char* button) {
    dialog.findChild<QPushButton*>(QLatin1String(button))->click();
    return dialog.result();
}

} // namespace klt::test
