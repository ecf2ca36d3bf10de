/*
 * Records sensor changes in the history on the connection's thread. Watch hooks BeforeChange and
 * ChangesOver into the connection. BeforeChange picks one of three records: the running action's
 * own, a poll's write-back, or the shared edits record. The edits' "before", record id and asked
 * flag are guarded by mutex_, since the window's thread also reaches them. running_ and writeBack_
 * are touched on the connection's thread alone.
 */
#include "app/HistoryIntent.h"

#include "app/HistoryForm.h"
#include "connection/Connection.h"
#include "history/Recorder.h"

#include <utility>

namespace klt {

void HistoryIntent::Watch(ConnectionThread& connection) {
    connection.SetChangeWatch(
        {[this](const TAnalogCom& com, const std::string& session) { BeforeChange(com, session); },
         [this](const TAnalogCom& com) { ChangesOver(com); }});
}

void HistoryIntent::SetEditsBefore(const ParameterImageCells& before) {
    const std::lock_guard lock(mutex_);
    editsBefore_ = before;
}

QString HistoryIntent::TakeEditsRecord() {
    const std::lock_guard lock(mutex_);
    // Clearing the flag makes the next edit open a fresh record rather than hand back the id just
    // taken.
    editsAsked_ = false;
    return std::exchange(editsRecord_, QString());
}

void HistoryIntent::BeforeChange(const TAnalogCom& com, const std::string& session) {
    if (running_) {
        Action& action = *running_;
        // A second change of the same action opens nothing more, even when the first Open gave an
        // empty id.
        if (action.changed)
            return;
        action.changed = true;
        action.openId = action.withEdits
                            ? EditsRecord(com, action.action)
                            : history::Recorder::Open(SeenSensor(&com, com.DeviceIdentity), action.action,
                                                      action.before, action.filePath, action.comment);
        return;
    }
    // With no action running, a poll's change is a write-back. Later changes in that poll return
    // here until ChangesOver resets writeBack_.
    if (session == kPollSession) {
        if (writeBack_)
            return;
        // What a sensor switched off meanwhile holds again: its EEPROM, as before the edits.
        writeBack_ = std::make_shared<Action>();
        writeBack_->action = history::Action::Download;
        {
            const std::lock_guard lock(mutex_);
            writeBack_->before = editsBefore_;
        }
        writeBack_->openId = history::Recorder::Open(SeenSensor(&com, com.DeviceIdentity), writeBack_->action,
                                                     writeBack_->before);
        return;
    }
    EditsRecord(com, history::Action::Store);
}

QString HistoryIntent::EditsRecord(const TAnalogCom& com, history::Action action) {
    ParameterImageCells before;
    {
        const std::lock_guard lock(mutex_);
        // Once asked, the stored id is returned even when empty, so a failed open is not retried
        // until TakeEditsRecord.
        if (editsAsked_)
            return editsRecord_;
        editsAsked_ = true;
        before = editsBefore_;
    }
    // Only this thread opens records, so nobody opens this one meanwhile; the window is not
    // kept waiting on the lock while the record goes to disk.
    const QString id = history::Recorder::Open(SeenSensor(&com, com.DeviceIdentity), action, before);
    const std::lock_guard lock(mutex_);
    editsRecord_ = id;
    return id;
}

void HistoryIntent::ChangesOver(const TAnalogCom& com) {
    // Only a write-back is closed here; other records are closed by whoever takes them.
    if (!writeBack_)
        return;
    // Nothing is said to the user about a write-back: its record carries no message.
    const TAnalogCom::Outcome outcome = com.LastWriteOutcome();
    // Answered maps to Done, Refused to Refused, any other outcome to Failed.
    history::Recorder::Record(SeenSensor(&com, com.DeviceIdentity), writeBack_->action, writeBack_->before,
                              com.ParameterImage,
                              outcome == TAnalogCom::Outcome::Answered  ? history::Outcome::Done
                              : outcome == TAnalogCom::Outcome::Refused ? history::Outcome::Refused
                                                                        : history::Outcome::Failed,
                              {}, {}, {}, writeBack_->openId);
    writeBack_.reset();
}

} // namespace klt
