#include "app/ConnectionSupervisor.h"

#include "app/MainForm.h"

#include "ui_MainForm.h"

#include "app/DisconnectWarningForm.h"
#include "link/SensorContact.h"
#include "model/RegisterMap.h"
#include "widgets/Messages.h"
#include "widgets/WaitCursor.h"

#include <QTimer>

#include <algorithm>

namespace {

constexpr int kPollMs = 1000;
// The warning comes on exactly this failed poll, once per absence.
constexpr std::uint32_t kWarnAtMissedPolls = 4;
// The counter stops one short of the top, so that "+1" can never wrap it back to 0.
constexpr std::uint32_t kMissedPollsCeiling = 65534;
constexpr std::int32_t kReadAllFailed = -2;

const QColor kLedConnecting(255, 255, 0);
const QColor kLedConnected(0, 128, 0);
const QColor kLedLost(255, 0, 0);

} // namespace

void TMainForm::IdleFunction() {
    Timer1->setInterval(kPollMs);
    supervisor_->Poll();
}

void TConnectionSupervisor::Poll() {
    // The count stands at 4 with changes pending only while this absence's warning is up:
    // no poll runs on top of it.
    if (!form_.analogCom_ || (form_.MissedPolls == kWarnAtMissedPolls && form_.ChangesPending))
        return;

    // No tick may start another poll while this one runs, not even from the message loop of
    // the warning dialog.
    QTimer* const timer = form_.Timer1;
    timer->stop();
    if (const auto session = form_.link_.Begin("poll")) {
        if (SensorAnswers(session.Com()))
            SensorFound(session.Com());
        else
            SensorLost(session.Com());
    }
    timer->start();
}

bool TConnectionSupervisor::SensorAnswers(klt::TAnalogCom& com) {
    return klt::SensorAnswers(com, form_.SecurityBitOk);
}

void TConnectionSupervisor::WakeAndUnlock(klt::TAnalogCom& com) {
    form_.SecurityBitOk = klt::WakeAndUnlock(com);
}

void TConnectionSupervisor::SensorFound(klt::TAnalogCom& com) {
    com.LinkClock().sleep(klt::kContactPauseMs);
    form_.MissedPolls = 0;
    if (!form_.SensorConnected)
        ConnectSensor(com);
}

void TConnectionSupervisor::ConnectSensor(klt::TAnalogCom& com) {
    form_.SensorConnected = true;
    ui_.ConnectionAnimation->show();
    // The read that follows keeps the event loop away for seconds; draw the clip now.
    ui_.ConnectionAnimation->repaint();
    klt::WaitCursor hourglass;
    SetStatusLed(kLedConnecting);
    form_.ShowStatus(TMainForm::StatusFound, PortText());

    const std::int32_t factoryNumber = com.ParameterImage[klt::FactoryNumberReg].value;
    auto& refused = form_.refusedWrite_;
    if (factoryNumber != form_.LastFactoryNumber || refused.reread) {
        // Another sensor, or the first one: whatever was pending belonged to the one before.
        // After a refused write the image holds what the sensor refused: read it afresh, and
        // keep pending what the same sensor took before (or after) the refusal.
        const bool stillPending = refused.reread && factoryNumber == refused.factoryNumber &&
                                  (refused.changesPending || form_.ChangesPending);
        refused.changesPending = stillPending;
        form_.LastFactoryNumber = factoryNumber;
        form_.ClearChangesPending();
        if (!com.ReadAll()) {
            // The next poll finds the sensor again and, with this number, reads it again.
            form_.LastFactoryNumber = kReadAllFailed;
            hourglass.release();
            // The clip stays in sight but still: a sensor is there, its image is not. Nor may
            // the information box go on naming the sensor before.
            ui_.ConnectionAnimation->stop();
            form_.ClearInformation();
            ShowSearching();
            return;
        }
        refused = {};
        if (stillPending)
            form_.MarkChangesPending();
    } else if (form_.ChangesPending) {
        // The same sensor came back before its changes were stored: give them back to it.
        // They stay pending whatever it took, so the update button stays at hand.
        com.WriteAll();
        form_.MarkChangesPending();
    }

    form_.ShowParameters();
    SetStatusLed(kLedConnected);
    form_.ShowStatus(TMainForm::StatusEstablished, PortText());
    ui_.ConnectionAnimation->play();
    SetConnectedItemsEnabled(true);
}

void TConnectionSupervisor::SensorLost(klt::TAnalogCom& com) {
    // A field being edited loses the focus now, so its leave handler still sees the old
    // connection state.
    ui_.StatusLine->setFocus();
    ui_.ConnectionAnimation->stop();
    ui_.ConnectionAnimation->hide();
    ShowSearching();

    form_.MissedPolls = std::min(form_.MissedPolls, kMissedPollsCeiling) + 1;

    if (form_.MissedPolls == kWarnAtMissedPolls && form_.ChangesPending) {
        form_.ShowStatus(TMainForm::StatusEepromUpdate, {});
        if (WarnOfDisconnect(com))
            SensorFound(com);
        else
            ++form_.MissedPolls;
        return;
    }
    WakeAndUnlock(com);
}

bool TConnectionSupervisor::WarnOfDisconnect(klt::TAnalogCom& com) {
    // The dialog tests the sensor with this window's own poll, so that the security bit it
    // may send counts for the polls that follow. It runs inside the poll's session: nothing
    // else reaches the link while the dialog waits for the user.
    TDisconnectWarningForm warning(
        com,
        [this, &com] {
            if (SensorAnswers(com))
                return true;
            WakeAndUnlock(com);
            return SensorAnswers(com);
        },
        &form_);
    return klt::Messages::exec(warning) == QDialog::Accepted;
}

void TConnectionSupervisor::ShowSearching() {
    // Whatever ended the connection, the image may now be cleared or half read: nothing may
    // save it or build on it until a poll connects again.
    SetStatusLed(kLedLost);
    form_.ShowStatus(TMainForm::StatusNotFound, {});
    form_.SensorConnected = false;
    SetConnectedItemsEnabled(false);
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
    SensorConnected = false;
    ui->ParameterPage->setEnabled(false);
    MissedPolls = 0;
}
