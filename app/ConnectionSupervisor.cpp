#include "app/ConnectionSupervisor.h"

#include "app/MainForm.h"

#include "ui_MainForm.h"

#include "app/DisconnectWarningForm.h"
#include "widgets/Messages.h"

#include <QTimer>

namespace {

constexpr int kPollMs = 1000;

const QColor kLedConnecting(255, 255, 0);
const QColor kLedConnected(0, 128, 0);
const QColor kLedLost(255, 0, 0);

} // namespace

void TMainForm::IdleFunction() {
    Timer1->setInterval(kPollMs);
    supervisor_->Poll();
}

TConnectionSupervisor::TConnectionSupervisor(TMainForm& form, Ui::TMainForm& ui, klt::Connection& connection)
    : form_(form), ui_(ui), connection_(connection) {
    connection_.SetListener(this);
}

TConnectionSupervisor::~TConnectionSupervisor() {
    connection_.SetListener(nullptr);
}

void TConnectionSupervisor::Poll() {
    if (!form_.analogCom_ || connection_.WarningShown())
        return;

    // No tick may start another poll while this one runs, not even from the message loop of
    // the warning dialog.
    QTimer* const timer = form_.Timer1;
    timer->stop();
    warningDue_ = false;
    connection_.Poll();
    if (warningDue_) {
        warningDue_ = false;
        connection_.WarningAnswered(ShowDisconnectWarning());
    }
    timer->start();
}

void TConnectionSupervisor::SensorLeaving() {
    // A field being edited loses the focus now, so its leave handler still sees the old
    // connection state.
    ui_.StatusLine->setFocus();
    ui_.ConnectionAnimation->stop();
    ui_.ConnectionAnimation->hide();
}

void TConnectionSupervisor::Searching() {
    SetStatusLed(kLedLost);
    form_.ShowStatus(TMainForm::StatusNotFound, {});
    SetConnectedItemsEnabled(false);
}

void TConnectionSupervisor::Connecting() {
    ui_.ConnectionAnimation->show();
    // The read that follows keeps the event loop away for seconds; draw the clip now.
    ui_.ConnectionAnimation->repaint();
    hourglass_.emplace();
    SetStatusLed(kLedConnecting);
    form_.ShowStatus(TMainForm::StatusFound, PortText());
}

void TConnectionSupervisor::ConnectFailed() {
    hourglass_.reset();
    // The clip stays in sight but still: a sensor is there, its image is not. Nor may the
    // information box go on naming the sensor before.
    ui_.ConnectionAnimation->stop();
    form_.ClearInformation();
}

void TConnectionSupervisor::Established() {
    SetStatusLed(kLedConnected);
    form_.ShowStatus(TMainForm::StatusEstablished, PortText());
    ui_.ConnectionAnimation->play();
    SetConnectedItemsEnabled(true);
    hourglass_.reset();
}

void TConnectionSupervisor::ImageChanged() {
    if (!form_.ChangesPending && form_.analogCom_)
        form_.historyBefore_ = form_.analogCom_->ParameterImage;
    form_.ShowParameters();
}

void TConnectionSupervisor::PendingChanged(bool pending) {
    form_.ShowChangesPending(pending);
}

void TConnectionSupervisor::WarnOfDisconnect() {
    form_.ShowStatus(TMainForm::StatusEepromUpdate, {});
    // The dialog comes once the poll is over, with the link free for its Update.
    warningDue_ = true;
}

void TConnectionSupervisor::WriteRefused() {
    form_.ShowCommunicationError();
}

bool TConnectionSupervisor::ShowDisconnectWarning() {
    // Update tests the sensor with the connection's own poll test, so that the security bit
    // it may send counts for the polls that follow. No poll runs while the dialog is up.
    TDisconnectWarningForm warning(
        *form_.analogCom_, [this] { return connection_.ProbeSensor(); }, &form_);
    return klt::Messages::exec(warning) == QDialog::Accepted;
}

void TConnectionSupervisor::SetConnectedItemsEnabled(bool enabled) {
    ui_.ParameterPage->setEnabled(enabled);
    ui_.FileOpenItem->setEnabled(enabled);
    ui_.FileSaveAsItem->setEnabled(enabled);
    ui_.Restorefactorysettings->setEnabled(enabled);
}

void TConnectionSupervisor::SetStatusLed(const QColor& color) {
    ui_.StatusLED->setColor(color);
    // The poll goes on with blocking exchanges; the lamp must show its colour meanwhile.
    ui_.StatusLED->repaint();
}

QString TConnectionSupervisor::PortText() const {
#ifndef _WIN32
    // Devices go by their path here. Their number only tells in which order they were first
    // chosen, so the same device could read "1" in one run and "2" in the next.
    const std::string device = form_.analogCom_->DeviceName();
    if (!device.empty())
        return QString::fromStdString(device);
#endif
    return QString::number(form_.analogCom_->PortNumber());
}

void TMainForm::ResetConnection() {
    connection_.Reset();
    ui->ParameterPage->setEnabled(false);
}
