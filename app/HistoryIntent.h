#pragma once

#include "connectionthread/ConnectionThread.h"
#include "history/Record.h"
#include "model/ImageTypes.h"

#include <QString>

#include <memory>
#include <mutex>
#include <string>

namespace klt {

// The window's history records of actions under way. Each is opened in the station's history
// file right before the first frame of its action that changes the sensor goes out, on the
// connection's thread that sends that frame, so that a window killed, crashed or without
// power once the sensor took a write still leaves its trace (the history closes such a record
// as interrupted when a program starts next). The window closes it with what came of the
// action once that is over; the window itself never waits for the disk.
//
// Single edits are no records of their own: the first one opens the record of the EEPROM
// update that will make them permanent (a store; before it, the registers before the first
// edit). That record stays open across the edits until a store, or leaving the changes in the
// sensor unstored (quit, another port, the end of the program), closes it. Work on the
// connection that the window does not wrap as an action of its own is an edit (the pages'
// writes, the factory pages' commands), except a poll's: it writes pending changes back into
// a sensor that came back with them, which is recorded as a download of its own.
class HistoryIntent {
public:
    // One action the window runs on the connection. Made on the window's thread, opened on
    // the connection's, read back on the window's once the work is over.
    struct Action {
        history::Action action = history::Action::Store;
        ParameterImageCells before{};
        QString filePath;
        QString comment;
        // The action ends the edits' record (a store, a reload of the factory settings): it
        // takes that one when it is open, and opens it (with the edits' "before") otherwise.
        bool withEdits = false;
        // A change of it went out, so its record was asked for: once, since a history file
        // that cannot take it (locked by another program) may hold every try for a while.
        bool changed = false;
        // The record opened for the action; empty while none is (nothing changed yet, or the
        // history could not take it).
        QString openId;
    };

    HistoryIntent() = default;
    HistoryIntent(const HistoryIntent&) = delete;
    HistoryIntent& operator=(const HistoryIntent&) = delete;

    // --- the window's thread
    // Watches the changes made through this connection from now on; before its first link.
    void Watch(ConnectionThread& connection);
    // What the sensor holds with nothing pending: the "before" of the record the next edit
    // opens.
    void SetEditsBefore(const ParameterImageCells& before);
    // Work for the connection that belongs to the action: a change it sends opens the
    // action's record, once.
    // The work's value, if it has one, is the value of the work returned.
    template <class Function> auto Around(std::shared_ptr<Action> action, Function work) {
        return [this, action = std::move(action), work = std::move(work)](Connection& connection) mutable {
            running_ = action;
            struct Over {
                std::shared_ptr<Action>& running;
                ~Over() { running.reset(); }
            } over{running_};
            return work(connection);
        };
    }
    // The edits' open record, handed over to whoever closes it; empty when none is open. The
    // next edit asks for a record of its own. Only while the connection does not run an
    // edit's work.
    QString TakeEditsRecord();

private:
    // --- the connection's thread
    void BeforeChange(const TAnalogCom& com, const std::string& session);
    void ChangesOver(const TAnalogCom& com);
    // The edits' record, opened now if it is not yet; "action" names it.
    QString EditsRecord(const TAnalogCom& com, history::Action action);

    mutable std::mutex mutex_;
    ParameterImageCells editsBefore_{};
    QString editsRecord_;
    bool editsAsked_ = false;
    // The connection's thread alone: the action whose work runs, and a write-back under way.
    std::shared_ptr<Action> running_;
    std::shared_ptr<Action> writeBack_;
};

} // namespace klt
