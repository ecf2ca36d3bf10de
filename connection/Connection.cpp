#include "connection/Connection.h"

#include "link/Protocol.h"
#include "link/SensorContact.h"
#include "model/RegisterMap.h"

#include <algorithm>

namespace klt {

namespace {

bool IsSpecialNumber(std::int32_t factoryNumber) {
    return factoryNumber == kNoSensorKnown || factoryNumber == kReadAllFailed;
}

} // namespace

ConnectionListener& Connection::Listener() {
    static ConnectionListener silent;
    return listener_ ? *listener_ : silent;
}

bool Connection::KnowsSensor(std::int32_t factoryNumber) const {
    if (factoryNumber == state_.LastFactoryNumber)
        return true;
    // The former number counts only while what made the new one is unstored: once stored,
    // a sensor answering with the old number is one that was never given the new one.
    return state_.ChangesPending && !IsSpecialNumber(formerFactoryNumber_) &&
           factoryNumber == formerFactoryNumber_;
}

void Connection::Poll() {
    // No poll runs on top of the disconnect warning: the user decides first.
    if (!link_.Link() || WarningShown())
        return;
    if (const auto session = link_.Begin(kPollSession)) {
        if (SensorAnswers(session.Com()))
            SensorFound(session.Com());
        else
            SensorLost(session.Com());
    }
}

bool Connection::ProbeSensor() {
    // The probe is this connection's own poll test, so that the security bit it may send
    // counts for the polls that follow.
    const auto session = link_.Begin("disconnect warning");
    if (!session)
        return false;
    if (SensorAnswers(session.Com()))
        return true;
    WakeAndUnlock(session.Com());
    return SensorAnswers(session.Com());
}

void Connection::WarningAnswered(bool sensorBack) {
    if (!sensorBack) {
        // One past the warning's number: the warning does not come again in this absence.
        ++state_.MissedPolls;
        return;
    }
    if (const auto session = link_.Begin(kPollSession))
        SensorFound(session.Com());
}

bool Connection::Contact() {
    const auto session = link_.Begin("contact");
    if (!session)
        return false;
    WakeAndUnlock(session.Com());
    if (!SensorAnswers(session.Com())) {
        state_.MissedPolls = std::min(state_.MissedPolls, kMissedPollsCeiling) + 1;
        return false;
    }
    session->LinkClock().sleep(kContactPauseMs);
    state_.MissedPolls = 0;
    return true;
}

bool Connection::StoreInEeprom(TAnalogCom::Outcome* outcome) {
    bool stored = false;
    if (outcome)
        *outcome = TAnalogCom::Outcome::Lost;
    if (const auto session = link_.Begin("EEPROM update")) {
        std::int32_t store = 0;
        stored = session->WriteRegister(proto::StoreEepromAddress, store);
        if (outcome)
            *outcome = stored ? TAnalogCom::Outcome::Answered : session->LastWriteOutcome();
        if (stored) {
            ClearChangesPending();
            // The EEPROM now holds the new factory number too: a power cycle keeps it.
            ForgetFormerNumber();
        }
        // Whatever the sensor did, the image holds next what it holds now.
        if (session->ReadAll() && stored)
            RememberHardware(session->ParameterImage);
    }
    Listener().ImageChanged();
    return stored;
}

std::optional<FullReadStop> Connection::ReadSensor() {
    const auto session = link_.Begin("read");
    if (!session)
        return FullReadStop{};
    return ReadAllOf(session.Com());
}

std::optional<FullReadStop> Connection::ReadAllOf(TAnalogCom& com) {
    if (com.ReadAll())
        return std::nullopt;
    // A refusal is the sensor's own answer, and it stays the same however often it is asked.
    const TAnalogCom::Outcome outcome = com.LastReadOutcome() == TAnalogCom::Outcome::Refused
                                            ? TAnalogCom::Outcome::Refused
                                            : TAnalogCom::Outcome::Lost;
    for (int index = 0; index < kRegisterCount; ++index)
        if (!com.ParameterImage[static_cast<std::size_t>(index)].valid)
            return FullReadStop{index, outcome, 0};
    if (com.DeviceIdentity.valid)
        return FullReadStop{kRegisterCount, TAnalogCom::Outcome::Answered, com.DeviceIdentity.value};
    return FullReadStop{kRegisterCount, outcome, 0};
}

bool Connection::Download(const FileRegisters& registers) {
    TAnalogCom* com = link_.Link();
    if (!com)
        return false;
    state_.LastStoppedWrite.reset();
    ParameterImageCells& image = com->ParameterImage;
    // The valid flags stay as they were: they tell what the sensor has answered, not what
    // the file holds.
    for (std::size_t index = 0; index < registers.size(); ++index)
        image[index].value = registers[index];

    // Each write the sensor confirms marks its cell; the first one left unmarked is where the
    // download stopped. The flags of the sensor's answers come back after a whole download.
    ParameterImageCells answered = image;
    for (RegisterCell& cell : image)
        cell.valid = false;
    bool written = false;
    if (const auto session = link_.Begin("download"))
        written = session->WriteAll();
    StoppedWrite stop;
    for (std::size_t index = 0; index < registers.size(); ++index)
        stop.addresses.push_back(static_cast<std::uint8_t>(index));
    while (stop.confirmed < registers.size() && image[stop.confirmed].valid)
        ++stop.confirmed;
    stop.outcome = com->LastWriteOutcome();
    for (std::size_t index = 0; index < image.size(); ++index)
        image[index].valid = answered[index].valid || image[index].valid;

    if (written) {
        MarkChangesPending();
        // The sensor now carries the file's factory number: the next connection takes it for
        // the same sensor and gives the unstored download back to it, under either number.
        SensorRenumbered(image[FactoryNumberReg].value);
        Listener().ImageChanged();
        return true;
    }

    if (stop.confirmed < registers.size())
        state_.LastStoppedWrite = std::move(stop);
    state_.SensorConnected = false;
    // The flag alone: the update button stays at hand, since some registers may already
    // hold the file's values.
    state_.ChangesPending = false;
    com->ClearImage();
    // The sensor holds part of the file now and the image nothing: the next connection must
    // read it in full rather than show the cleared image as the sensor's.
    state_.LastFactoryNumber = kReadAllFailed;
    ForgetFormerNumber();
    return false;
}

EditWrites Connection::WriteEdit(const std::string& what, const ImageChange& change,
                                 const std::vector<int>& registers) {
    bool accepted = true;
    bool anyAccepted = false;
    EditWrites written;
    {
        const auto session = link_.Begin(what);
        if (!session)
            return written;
        ParameterImageCells& image = session->ParameterImage;
        ParameterImageCells edited = image;
        ApplyCarried(edited);
        change(edited);
        // Cells the edit changes without writing them (a velocity function's points under a
        // new window) are the image's alone until a later write takes them to the sensor.
        for (std::size_t cell = 0; cell < image.size(); ++cell)
            if (std::find(registers.begin(), registers.end(), static_cast<int>(cell)) == registers.end())
                image[cell].value = edited[cell].value;
        StoppedWrite stop;
        for (int reg : registers)
            stop.addresses.push_back(static_cast<std::uint8_t>(reg));
        for (int reg : registers) {
            if (anyAccepted && superseded_ && superseded_())
                break;
            const auto index = static_cast<std::size_t>(reg);
            std::int32_t value = edited[index].value;
            accepted = session->WriteRegister(static_cast<std::uint8_t>(reg), value);
            if (!accepted) {
                stop.outcome = session->LastWriteOutcome();
                written.stopped = stop.outcome;
                state_.LastStoppedWrite = std::move(stop);
                break;
            }
            image[index].value = edited[index].value;
            anyAccepted = true;
            ++stop.confirmed;
        }
        written.confirmed = stop.confirmed;
    }
    EditOutcome(accepted, anyAccepted);
    return written;
}

EditWrites Connection::WriteSpecial(const std::string& what, std::uint8_t address, std::int32_t value) {
    bool accepted = false;
    EditWrites written;
    {
        const auto session = link_.Begin(what);
        if (!session)
            return written;
        accepted = session->WriteRegister(address, value);
        if (accepted) {
            ApplyCarried(session->ParameterImage);
            written.confirmed = 1;
        } else {
            written.stopped = session->LastWriteOutcome();
            state_.LastStoppedWrite = StoppedWrite{{address}, 0, *written.stopped};
        }
        carried_.clear();
    }
    EditOutcome(accepted, accepted);
    return written;
}

void Connection::CarryCells(const CellValues& cells) {
    carried_.insert(carried_.end(), cells.begin(), cells.end());
}

void Connection::ApplyCarried(ParameterImageCells& image) {
    for (const auto& [cell, value] : carried_)
        if (cell < image.size())
            image[cell].value = value;
    carried_.clear();
}

void Connection::EditOutcome(bool allAccepted, bool anyAccepted) {
    if (allAccepted) {
        MarkChangesPending();
        return;
    }
    if (!refused_.reread)
        refused_.factoryNumber = state_.LastFactoryNumber;
    refused_.reread = true;
    // What the sensor took before the refusal, of this edit or an earlier one, sits in its
    // working registers unstored.
    refused_.changesPending = refused_.changesPending || state_.ChangesPending || anyAccepted;
    Listener().WriteRefused();
    // Told with its report; a later refusal brings its own.
    state_.LastStoppedWrite.reset();
    ClearChangesPending();
    state_.SensorConnected = false;
}

void Connection::SensorRenumbered(std::int32_t factoryNumber) {
    if (factoryNumber == state_.LastFactoryNumber)
        return;
    // The EEPROM keeps the number the sensor came with until the changes are stored, and a
    // power cycle brings that one back. Two renumberings in a row still leave that first one.
    if (IsSpecialNumber(formerFactoryNumber_) && !IsSpecialNumber(state_.LastFactoryNumber))
        formerFactoryNumber_ = state_.LastFactoryNumber;
    state_.LastFactoryNumber = factoryNumber;
    if (formerFactoryNumber_ == factoryNumber)
        ForgetFormerNumber();
}

void Connection::MarkChangesPending() {
    SetPending(true);
}

void Connection::ClearChangesPending() {
    SetPending(false);
}

void Connection::Reset() {
    state_.SensorConnected = false;
    state_.MissedPolls = 0;
}

void Connection::ForgetSensor() {
    const bool pending = state_.ChangesPending;
    Listener().SensorLeaving();
    state_ = ConnectionState{};
    ForgetFormerNumber();
    readHardware_.reset();
    refused_ = {};
    carried_.clear();
    boxHeard_ = false;
    if (TAnalogCom* com = link_.Link())
        com->ClearImage();
    if (pending)
        Listener().PendingChanged(false);
    Listener().ConnectFailed();
    TellReason(NoSensorReason::Unknown);
    ShowSearching();
}

void Connection::SetPending(bool pending) {
    state_.ChangesPending = pending;
    Listener().PendingChanged(pending);
}

bool Connection::SensorAnswers(TAnalogCom& com) {
    return klt::SensorAnswers(com, state_.SecurityBitOk);
}

void Connection::WakeAndUnlock(TAnalogCom& com) {
    state_.SecurityBitOk = klt::WakeAndUnlock(com, &boxHeard_);
}

void Connection::TellReason(NoSensorReason reason) {
    // Unknown only takes back a reason told before; a known one comes after every poll that
    // finds nothing, so that it stays in sight.
    if (reason == NoSensorReason::Unknown && reason_ == NoSensorReason::Unknown)
        return;
    reason_ = reason;
    Listener().NoSensorBecause(reason);
}

void Connection::SensorFound(TAnalogCom& com) {
    com.LinkClock().sleep(kContactPauseMs);
    state_.MissedPolls = 0;
    // The next absence starts with nothing known about the box.
    boxHeard_ = false;
    TellReason(NoSensorReason::Unknown);
    if (!state_.SensorConnected)
        ConnectSensor(com);
}

void Connection::ConnectSensor(TAnalogCom& com) {
    state_.SensorConnected = true;
    Listener().Connecting();

    ParameterImageCells& image = com.ParameterImage;
    const std::int32_t factoryNumber = image[FactoryNumberReg].value;
    bool sameSensor = KnowsSensor(factoryNumber) && !refused_.reread;
    if (sameSensor && state_.ChangesPending) {
        // The factory number alone does not tell: downloads copy it into every sensor they
        // program. Before the changes go back, the sensor must show the calibration and MAC
        // address of the one they were made for.
        const std::optional<bool> same = SameHardware(com);
        if (!same) {
            // Nothing is known of it yet: the next poll asks again, the changes wait.
            state_.SensorConnected = false;
            Listener().ConnectFailed();
            ShowSearching();
            return;
        }
        sameSensor = *same;
    }
    if (!sameSensor) {
        // Another sensor, or the first one: whatever was pending belonged to the one before.
        // After a refused write the image holds what the sensor refused: read it afresh, and
        // keep pending what the same sensor took before (or after) the refusal.
        const bool stillPending = refused_.reread && factoryNumber == refused_.factoryNumber &&
                                  (refused_.changesPending || state_.ChangesPending);
        refused_.changesPending = stillPending;
        if (!stillPending && state_.ChangesPending) {
            // The user's changes are not thrown away without a word: the window keeps them.
            ParameterImageCells pending = image;
            pending[FactoryNumberReg].value = state_.LastFactoryNumber;
            Listener().PendingDropped(pending);
        }
        if (!stillPending)
            ForgetFormerNumber();
        state_.LastFactoryNumber = factoryNumber;
        ClearChangesPending();
        // What the window worked out for the sensor before does not apply to this one.
        carried_.clear();
        if (ReadAllOf(com)) {
            // The next poll finds the sensor again and, with this number, reads it again.
            state_.LastFactoryNumber = kReadAllFailed;
            ForgetFormerNumber();
            readHardware_.reset();
            Listener().ConnectFailed();
            ShowSearching();
            return;
        }
        RememberHardware(image);
        refused_ = {};
        if (stillPending)
            MarkChangesPending();
    } else if (state_.ChangesPending) {
        // The same sensor came back before its changes were stored: give them back to it.
        // They stay pending whatever it took, so the update button stays at hand. A sensor
        // switched off meanwhile answers with the number its EEPROM holds; the poll has put
        // that into the image, and the image must give back the one the changes carry.
        image[FactoryNumberReg].value = state_.LastFactoryNumber;
        com.WriteAll();
        MarkChangesPending();
    }

    Listener().ImageChanged();
    Listener().Established();
}

std::optional<bool> Connection::SameHardware(TAnalogCom& com) const {
    const std::optional<SensorIdentity> seen = ReadSensorIdentity(com);
    if (!seen)
        return std::nullopt;
    const auto matches = [&seen](const std::optional<SensorIdentity>& known) {
        return known && klt::SameHardware(*known, *seen);
    };
    return matches(readHardware_) || matches(IdentityOfImage(com.ParameterImage));
}

void Connection::RememberHardware(const ParameterImageCells& image) {
    readHardware_ = IdentityOfImage(image);
}

void Connection::SensorLost(TAnalogCom& com) {
    Listener().SensorLeaving();
    ShowSearching();
    // The box answered the wake-up of an earlier poll, and still no sensor talks.
    if (boxHeard_)
        TellReason(NoSensorReason::BoxWithoutSensor);

    state_.MissedPolls = std::min(state_.MissedPolls, kMissedPollsCeiling) + 1;

    if (WarningShown()) {
        Listener().WarnOfDisconnect();
        return;
    }
    WakeAndUnlock(com);
    // Nothing came back to thirty wake-up frames: no box on this port. A box that did answer
    // may have just woken with its sensor, so the next poll tells.
    if (!boxHeard_)
        TellReason(NoSensorReason::BoxSilent);
}

void Connection::ShowSearching() {
    // Whatever ended the connection, the image may now be cleared or half read: nothing may
    // save it or build on it until a poll connects again. The flag goes first, so that a
    // field losing its focus as the pages go off sees no sensor to write to.
    state_.SensorConnected = false;
    Listener().Searching();
}

} // namespace klt
