#include "app/MainForm.h"

#include "ui_MainForm.h"

#include "app/DisconnectWarningForm.h"
#include "link/Protocol.h"
#include "model/RegisterMap.h"
#include "widgets/Messages.h"
#include "widgets/WaitCursor.h"

#include <QTimer>

#include <algorithm>

namespace {

constexpr int kPollMs = 1000;
// The pause after the box answered and before the security bit, so that the box has
// finished with the previous frame.
constexpr std::uint32_t kSupervisorPauseMs = 20;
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
    // The count stands at 4 with changes pending only while this absence's warning is up:
    // no poll runs on top of it.
    if (!analogCom_ || (MissedPolls == kWarnAtMissedPolls && ChangesPending))
        return;

    // No tick may start another poll while this one runs, not even from the message loop of
    // the warning dialog.
    Timer1->stop();
    if (const auto session = link_.Begin("poll")) {
        if (SensorAnswers(session.Com()))
            SensorFound(session.Com());
        else
            SensorLost(session.Com());
    }
    Timer1->start();
}

bool TMainForm::SensorAnswers(klt::TAnalogCom& com) {
    return com.CheckLink() &&
           com.ReadRegister(klt::FactoryNumberReg, com.ParameterImage[klt::FactoryNumberReg]) &&
           SecurityBitOk;
}

void TMainForm::WakeAndUnlock(klt::TAnalogCom& com) {
    // A box that stays asleep shows up in the next poll; its answer here tells nothing more.
    com.WakeProgrammer();
    com.LinkClock().sleep(kSupervisorPauseMs);
    std::int32_t code = klt::proto::kCommandValue;
    SecurityBitOk = com.WriteRegister(klt::proto::SecurityBitAddress, code);
}

void TMainForm::SensorFound(klt::TAnalogCom& com) {
    com.LinkClock().sleep(kSupervisorPauseMs);
    MissedPolls = 0;
    if (!SensorConnected)
        ConnectSensor(com);
}

void TMainForm::ConnectSensor(klt::TAnalogCom& com) {
    SensorConnected = true;
    ui->ConnectionAnimation->show();
    // The read that follows keeps the event loop away for seconds; draw the clip now.
    ui->ConnectionAnimation->repaint();
    klt::WaitCursor hourglass;
    SetStatusLed(kLedConnecting);
    ShowStatus(StatusFound, PortText());

    const std::int32_t factoryNumber = com.ParameterImage[klt::FactoryNumberReg].value;
    if (factoryNumber != LastFactoryNumber || refusedWrite_.reread) {
        // Another sensor, or the first one: whatever was pending belonged to the one before.
        // After a refused write the image holds what the sensor refused: read it afresh, and
        // keep pending what the same sensor took before (or after) the refusal.
        const bool stillPending = refusedWrite_.reread && factoryNumber == refusedWrite_.factoryNumber &&
                                  (refusedWrite_.changesPending || ChangesPending);
        refusedWrite_.changesPending = stillPending;
        LastFactoryNumber = factoryNumber;
        ClearChangesPending();
        if (!com.ReadAll()) {
            // The next poll finds the sensor again and, with this number, reads it again.
            LastFactoryNumber = kReadAllFailed;
            hourglass.release();
            // The clip stays in sight but still: a sensor is there, its image is not.
            ui->ConnectionAnimation->stop();
            ShowSearching();
            return;
        }
        refusedWrite_ = {};
        if (stillPending)
            MarkChangesPending();
    } else if (ChangesPending) {
        // The same sensor came back before its changes were stored: give them back to it.
        // They stay pending whatever it took, so the update button stays at hand.
        com.WriteAll();
        MarkChangesPending();
    }

    ShowParameters();
    SetStatusLed(kLedConnected);
    ShowStatus(StatusEstablished, PortText());
    ui->ConnectionAnimation->play();
    SetConnectedItemsEnabled(true);
}

void TMainForm::SensorLost(klt::TAnalogCom& com) {
    // A field being edited loses the focus now, so its leave handler still sees the old
    // connection state.
    ui->StatusLine->setFocus();
    ui->ConnectionAnimation->stop();
    ui->ConnectionAnimation->hide();
    ShowSearching();

    MissedPolls = std::min(MissedPolls, kMissedPollsCeiling) + 1;

    if (MissedPolls == kWarnAtMissedPolls && ChangesPending) {
        ShowStatus(StatusEepromUpdate, {});
        if (WarnOfDisconnect(com))
            SensorFound(com);
        else
            ++MissedPolls;
        return;
    }
    WakeAndUnlock(com);
}

bool TMainForm::WarnOfDisconnect(klt::TAnalogCom& com) {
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
        this);
    return klt::Messages::exec(warning) == QDialog::Accepted;
}

void TMainForm::ShowSearching() {
    // Whatever ended the connection, the image may now be cleared or half read: nothing may
    // save it or build on it until a poll connects again.
    SetStatusLed(kLedLost);
    ShowStatus(StatusNotFound, {});
    SensorConnected = false;
    SetConnectedItemsEnabled(false);
}

void TMainForm::SetConnectedItemsEnabled(bool enabled) {
    ui->ParameterPage->setEnabled(enabled);
    ui->FileOpenItem->setEnabled(enabled);
    ui->FileSaveAsItem->setEnabled(enabled);
    ui->Restorefactorysettings->setEnabled(enabled);
}

void TMainForm::SetStatusLed(const QColor& color) {
    ui->StatusLED->setColor(color);
    // The poll goes on with blocking exchanges; the lamp must show its colour meanwhile.
    ui->StatusLED->repaint();
}

QString TMainForm::PortText() const {
    return QString::number(analogCom_->PortNumber());
}

void TMainForm::ResetConnection() {
    SensorConnected = false;
    ui->ParameterPage->setEnabled(false);
    MissedPolls = 0;
}
