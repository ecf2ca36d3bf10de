// Storing the working registers in the sensor's EEPROM, and the factory operations: reading
// the factory settings back, writing the current settings as the factory settings, and
// restoring them. Also the question when the window closes with changes not stored.
#include "app/MainForm.h"

#include "ui_MainForm.h"

#include "app/HistoryForm.h"
#include "app/SensorTestDlg.h"
#include "connection/WriteReports.h"
#include "history/Recorder.h"
#include "i18n/EditingTexts.h"
#include "i18n/EndingTexts.h"
#include "i18n/FactoryTexts.h"
#include "link/Protocol.h"
#include "widgets/EditedMark.h"
#include "widgets/FieldExit.h"
#include "widgets/Messages.h"
#include "widgets/WaitCursor.h"

#include <QCloseEvent>
#include <QDir>
#include <QSessionManager>
#include <QTimer>

#include <memory>

namespace {

namespace factoryTexts = klt::i18n::factory;
namespace proto = klt::proto;

// After reloading its factory copy the sensor needs a moment before it answers reads.
constexpr std::uint32_t kAfterFactoryReloadMs = 200;
// How often the end of the program looks whether the connection has run what was posted.
constexpr int kEndPollMs = 50;

// One command to the sensor in a session of its own, under the hourglass: how its answer
// ended. Only Answered means the sensor took it; after Lost it may have taken it all the same.
// A command that changes the sensor belongs to the history's action, when one is given.
klt::TAnalogCom::Outcome SendCommandFor(klt::ConnectionThread& connection, const char* who,
                                        std::uint8_t address, std::int32_t value,
                                        klt::HistoryIntent* intent = nullptr,
                                        std::shared_ptr<klt::HistoryIntent::Action> action = {}) {
    klt::WaitCursor hourglass;
    const auto work = [who, address, value](klt::Connection& c) {
        std::int32_t sent = value;
        const auto session = c.Link().Begin(who);
        if (!session)
            return klt::TAnalogCom::Outcome::Lost;
        return session->WriteRegister(address, sent) ? klt::TAnalogCom::Outcome::Answered
                                                     : session->LastWriteOutcome();
    };
    const std::optional<klt::TAnalogCom::Outcome> outcome =
        intent && action ? connection.RunAndWait(who, intent->Around(std::move(action), work))
                         : connection.RunAndWait(who, work);
    return outcome.value_or(klt::TAnalogCom::Outcome::Lost);
}

// The action whose record the work opens once it changes the sensor.
std::shared_ptr<klt::HistoryIntent::Action> HistoryAction(klt::history::Action action, bool withEdits,
                                                          const klt::ParameterImageCells& before = {}) {
    auto made = std::make_shared<klt::HistoryIntent::Action>();
    made->action = action;
    made->withEdits = withEdits;
    made->before = before;
    return made;
}

} // namespace

void TMainForm::ResetEditColours() {
    // Edit handlers paint only controls of the pages; each remembers its own colour.
    klt::ClearEditedWithin(ui->ParameterPage);
}

bool TMainForm::SendCommand(const char* who, std::uint8_t address, std::int32_t value) {
    return SendCommandFor(connection_, who, address, value) == klt::TAnalogCom::Outcome::Answered;
}

void TMainForm::EEPROMUpdateButtonClick() {
    StoreInEeprom();
}

bool TMainForm::StoreInEeprom() {
    Timer1->stop();
    bool stored = false;
    if (!SensorConnected) {
        klt::Messages::ok(this, Tr(factoryTexts::kCheckConnection, LanguageIndex),
                          Tr(factoryTexts::kEnglishErrorTitle, LanguageIndex));
    } else {
        const klt::ParameterImageCells before = historyBefore_;
        // The store ends the record the edits opened, or opens its own before the command.
        const auto action = HistoryAction(
            historyRestoring_ ? klt::history::Action::RestoreFactory : klt::history::Action::Store, true);
        struct StoreAnswer {
            bool stored = false;
            // Only a refusal says the store did not happen; an answer that went astray says
            // nothing.
            bool refused = false;
        };
        std::optional<StoreAnswer> answer;
        {
            // One busy state from the click to the end of the read-back: the button stays
            // pressed, the cursor busy and the status line says what runs.
            klt::WaitCursor hourglass;
            storing_ = true;
            ui->EEPROMUpdateButton->setDown(true);
            ui->StatusLine->ShowBusy(Tr(factoryTexts::kStoring, LanguageIndex));
            // Whatever the sensor does, the pages show next what it holds then.
            ResetEditColours();
            answer = connection_.RunAndWait("EEPROM update", intent_.Around(action, [](klt::Connection& c) {
                StoreAnswer made;
                made.stored = c.StoreInEeprom();
                const klt::TAnalogCom* com = c.Link().Link();
                made.refused = com && com->LastWriteOutcome() == klt::TAnalogCom::Outcome::Refused;
                return made;
            }));
            storing_ = false;
            ui->EEPROMUpdateButton->setDown(false);
            ShowChangesPending(ChangesPending);
            ui->StatusLine->ClearBusy();
        }
        stored = answer && answer->stored;
        const bool refused = answer && answer->refused;
        // A command that never went out leaves the edits' record open: their changes are
        // still in the sensor, waiting for a store.
        if (action->changed)
            intent_.TakeEditsRecord();
        klt::history::Recorder::Record(
            klt::SeenSensor(connection_.Port(), Identity()),
            historyRestoring_ ? klt::history::Action::RestoreFactory : klt::history::Action::Store, before,
            AnalogCom() ? Image() : before,
            stored    ? klt::history::Outcome::Done
            : refused ? klt::history::Outcome::Refused
                      : klt::history::Outcome::Failed,
            stored    ? QString()
            : refused ? Tr(factoryTexts::kNotStored, LanguageIndex)
                      : QString::fromStdString(
                            klt::report::StoreNotDone(klt::TAnalogCom::Outcome::Lost, LanguageIndex)),
            {}, {}, action->openId);
        if (stored && AnalogCom())
            SetHistoryBefore(Image());
        if (stored)
            ui->StatusLine->Confirm(Tr(factoryTexts::kStoredConfirmation, LanguageIndex));
        if (!stored)
            klt::Messages::ok(
                this,
                refused ? Tr(factoryTexts::kNotStored, LanguageIndex)
                        : QString::fromStdString(klt::report::StoreNotConfirmedAdvice(LanguageIndex)),
                Tr(klt::i18n::kErrorTitle, LanguageIndex), QMessageBox::Critical);
    }
    Timer1->start();
    return stored;
}

void TMainForm::ReadFactorySettingsButtonClick() {
    Timer1->stop();
    if (SensorConnected) {
        // Both messages exist in English only. Each comes after its own exchange, with the
        // link free and the arrow back.
        if (!SendCommand("security bit", proto::SecurityBitAddress, proto::kCommandValue))
            klt::Messages::ok(this, Tr(factoryTexts::kSecurityBitError, LanguageIndex),
                              Tr(factoryTexts::kEnglishErrorTitle, LanguageIndex));
        // The working registers take the factory settings: an edit of them all, whose record
        // the next store closes (a restore's own).
        const klt::TAnalogCom::Outcome reloaded =
            SendCommandFor(connection_, "reload factory settings", proto::ReloadFactoryAddress,
                           proto::kCommandValue, &intent_,
                           HistoryAction(historyRestoring_ ? klt::history::Action::RestoreFactory
                                                           : klt::history::Action::Store,
                                         true));
        // Only a refusal says the sensor kept its working registers; after a lost answer it
        // may well have reloaded them.
        if (reloaded == klt::TAnalogCom::Outcome::Refused)
            klt::Messages::ok(this, Tr(factoryTexts::kReloadError, LanguageIndex),
                              Tr(factoryTexts::kEnglishErrorTitle, LanguageIndex));
        else if (reloaded == klt::TAnalogCom::Outcome::Lost)
            klt::Messages::ok(this, Tr(factoryTexts::kReloadNotConfirmed, LanguageIndex),
                              Tr(klt::i18n::kErrorTitle, LanguageIndex));

        // The pages show what the sensor holds now, whether or not the reload took.
        klt::WaitCursor hourglass;
        connection_.RunAndWait("read after factory reload", [](klt::Connection& c) {
            if (const auto session = c.Link().Begin("read after factory reload")) {
                session->LinkClock().sleep(kAfterFactoryReloadMs);
                session->ReadAll();
            }
        });
        ShowParameters();
        // The working registers now differ from what the EEPROM holds.
        MarkChangesPending();
    }
    Timer1->start();
}

void TMainForm::WriteFactorySettingsClick() {
    Timer1->stop();
    if (SensorConnected) {
        // A refused security bit may still be set from the last poll: the store is sent
        // anyway, and its own answer tells.
        SendCommand("security bit", proto::SecurityBitAddress, proto::kCommandValue);
        // Without this message the user would take the old factory settings for new ones.
        const auto action = HistoryAction(klt::history::Action::FactoryWrite, false, Image());
        const klt::TAnalogCom::Outcome answer =
            SendCommandFor(connection_, "write factory settings", proto::StoreFactoryAddress,
                           proto::kCommandValue, &intent_, action);
        const bool written = answer == klt::TAnalogCom::Outcome::Answered;
        // Only a refusal says the factory settings are unchanged; a lost answer says nothing.
        const QString problem = answer == klt::TAnalogCom::Outcome::Refused
                                    ? Tr(factoryTexts::kFactoryNotWritten, LanguageIndex)
                                    : Tr(factoryTexts::kFactoryNotConfirmed, LanguageIndex);
        klt::history::Recorder::Record(klt::SeenSensor(connection_.Port(), Identity()),
                                       klt::history::Action::FactoryWrite, Image(), Image(),
                                       written ? klt::history::Outcome::Done
                                       : answer == klt::TAnalogCom::Outcome::Refused
                                           ? klt::history::Outcome::Refused
                                           : klt::history::Outcome::Failed,
                                       written ? QString() : problem, {}, {}, action->openId);
        if (!written)
            klt::Messages::ok(this, problem, Tr(klt::i18n::kErrorTitle, LanguageIndex),
                              QMessageBox::Critical);
    }
    Timer1->start();
}

void TMainForm::RestorefactorysettingsClick() {
    if (!SensorConnected)
        return;
    if (!klt::Messages::yesNo(this, Tr(factoryTexts::kRestoreQuestion, LanguageIndex),
                              Tr(factoryTexts::kRestoreTitle, LanguageIndex)))
        return;
    // Each step shows the hourglass while it waits for the sensor; one held across both would
    // stay up over their messages.
    historyRestoring_ = true;
    ReadFactorySettingsButtonClick();
    EEPROMUpdateButtonClick();
    historyRestoring_ = false;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The sensor test's loop runs inside its menu handler and uses this window; the window
    // goes once the loop has ended (see TestSensorClick).
    if (sensorTest_) {
        closeAfterTest_ = true;
        sensorTest_->QuitClick();
        event->ignore();
        return;
    }
    // The window waits for the sensor (a store, a download, a magnet's position): the code
    // that waits goes on once the work is over, and it uses this window. The close comes
    // then (see the constructor).
    if (connection_.Waiting()) {
        closeAfterWait_ = true;
        event->ignore();
        return;
    }
    // Closing with changes that are not stored in the sensor asks first.
    if (MayQuit())
        event->accept();
    else
        event->ignore();
    // The answer counted for this close only; a window shown again asks again.
    quitConfirmed_ = false;
}

bool TMainForm::MayQuit() {
    if (!ChangesPending || quitConfirmed_)
        return true;
    quitConfirmed_ = MayLeaveChanges(factoryTexts::kQuitQuestion, factoryTexts::kStoreAndQuit,
                                     factoryTexts::kQuitWithoutStoring);
    return quitConfirmed_;
}

bool TMainForm::MayLeaveChanges(const klt::i18n::Text& question, const klt::i18n::Text& storeAndGo,
                                const klt::i18n::Text& goWithoutStoring) {
    if (!ChangesPending)
        return true;
    // The window waits for a store or a download to end: it stays, and the user can ask
    // again once that is over.
    if (connection_.Waiting())
        return false;
    const QStringList buttons{Tr(storeAndGo, LanguageIndex), Tr(goWithoutStoring, LanguageIndex),
                              Tr(factoryTexts::kCancelQuit, LanguageIndex)};
    switch (klt::Messages::yesNoCancel(this, Tr(question, LanguageIndex),
                                       Tr(factoryTexts::kQuitTitle, LanguageIndex), buttons)) {
    case QMessageBox::Yes:
        // A store the sensor refused has been reported; the window stays with the changes.
        return StoreInEeprom();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

void TMainForm::CommitData(QSessionManager& manager) {
    if (!ChangesPending || quitConfirmed_)
        return;
    // Without leave to ask, the session ends as it must; the changes stay in the sensor's
    // working registers until it is switched off.
    if (!manager.allowsInteraction())
        return;
    const bool mayQuit = MayQuit();
    manager.release();
    if (!mayQuit)
        manager.cancel();
}

void TMainForm::LeaveChangesInSensor(const QString& message, const klt::ParameterImageCells* held) {
    const QString open = intent_.TakeEditsRecord();
    if (open.isEmpty())
        return;
    klt::history::Recorder::Record(klt::SeenSensor(connection_.Port(), Identity()),
                                   klt::history::Action::Store, historyBefore_,
                                   held          ? *held
                                   : AnalogCom() ? Image()
                                                 : historyBefore_,
                                   klt::history::Outcome::NotStored, message, {}, {}, open);
}

bool TMainForm::MayEndNow() {
    Timer1->stop();
    // The test's loop runs inside its menu handler: the window ends once that has returned.
    if (sensorTest_)
        sensorTest_->QuitClick();
    return !sensorTest_ && !connection_.Waiting();
}

void TMainForm::EndWithoutQuestions(const QString& why) {
    Timer1->stop();
    quitConfirmed_ = true;
    // Edits typed a moment ago still reach the sensor, so that the file keeps what it holds;
    // a value typed and not yet committed among them. A full read (a sensor connecting) is of
    // no use any more: it stops at its next register.
    klt::CommitTypedEntries();
    connection_.CancelRead();
    while (!connection_.Idle())
        connection_.AwaitRequestEnd(kEndPollMs, QEventLoop::ExcludeUserInputEvents);
    if (!ChangesPending || !AnalogCom()) {
        LeaveChangesInSensor(Tr(klt::i18n::ending::kLeftInSensor, LanguageIndex));
        return;
    }
    const KeptChanges kept = KeepUnstoredChanges(why);
    LeaveChangesInSensor(
        Tr(kept.written ? klt::i18n::ending::kEndedKeptIn : klt::i18n::ending::kEndedNotKept, LanguageIndex)
            .arg(why, QDir::toNativeSeparators(kept.path)));
}
