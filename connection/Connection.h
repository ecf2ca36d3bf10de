#pragma once

#include "connection/SensorIdentity.h"
#include "files/ParameterFile.h"
#include "link/LinkOwner.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The connection to the sensor behind the programmer box, as a state machine in plain C++:
// the poll that finds the sensor and follows it, the factory numbers it knows the sensor by,
// the count of missed polls, the changes not yet stored in the EEPROM, and what a refused
// write means for the next poll. The window displays it and the command-line tool makes its
// contact through it, so both follow one set of rules.
//
// Every request (Poll, ProbeSensor, StoreInEeprom, Download, ...) runs to its end before it
// returns and talks to the link through the link owner's sessions, so requests run one at a
// time, in the order they are made. A Connection belongs to one thread: the window's
// ConnectionThread runs it on a thread of its own and hands each request over (inline, for
// tests on a virtual clock, on the caller's); the command-line tool calls it directly. What
// happened is told to the listener while the request runs, in the order the user must see
// it; the window's listener queues each report with the state as it stands, since none of
// them asks anything back.
namespace klt {

// LastFactoryNumber before any sensor answered.
inline constexpr std::int32_t kNoSensorKnown = -16;
// LastFactoryNumber after a full read (or a download) broke off: the image holds no sensor,
// so the next poll that finds one reads it in full, whichever it is.
inline constexpr std::int32_t kReadAllFailed = -2;

// The disconnect warning comes on exactly this missed poll, once per absence, when changes
// are pending.
inline constexpr std::uint32_t kWarnAtMissedPolls = 4;
// The count stops one short of the top, so that "+1" can never wrap it back to 0.
inline constexpr std::uint32_t kMissedPollsCeiling = 65534;
// The count after a field was left with bad text: above the warning's number, so the
// disconnect warning stays away while the user corrects it.
inline constexpr std::uint32_t kBadEntryMissedPolls = 65535;

// The link session of a poll (and of the disconnect warning's answer). The only frames it
// sends that change the sensor write pending changes back into a sensor that came back
// without them having been stored.
inline constexpr char kPollSession[] = "poll";

// What an edit or a download that broke off left in the sensor: the addresses in the order
// they were meant to go out, how many of them the sensor confirmed, and how the next one ended.
// The ones after it were not sent.
struct StoppedWrite {
    std::vector<std::uint8_t> addresses;
    std::size_t confirmed = 0;
    TAnalogCom::Outcome outcome = TAnalogCom::Outcome::Lost;
};

// How an edit's writes ended: how many of its registers the sensor confirmed, in order, and,
// when it broke off at a write that was not confirmed, how that write's answer ended. Neither
// a stop nor every register confirmed: a newer edit took over (SetEditSuperseded).
struct EditWrites {
    std::size_t confirmed = 0;
    std::optional<TAnalogCom::Outcome> stopped;
};

// Where a full read of the sensor stopped: the register whose answer did not come (how it
// ended in outcome), or kRegisterCount when all registers came and the identity then did not
// (outcome Answered: it came and names no sensor of the family, the one in identity).
struct FullReadStop {
    int reg = 0;
    TAnalogCom::Outcome outcome = TAnalogCom::Outcome::Lost;
    std::int32_t identity = 0;
};

// The state the window names and the pages read. The window's fields of the same names
// are views onto one of these.
struct ConnectionState {
    bool SensorConnected = false;
    // The factory number of the sensor the image belongs to, or kNoSensorKnown /
    // kReadAllFailed.
    std::int32_t LastFactoryNumber = kNoSensorKnown;
    bool ChangesPending = false;
    std::uint32_t MissedPolls = 0;
    // Whether the box took the security bit the last time it was sent.
    bool SecurityBitOk = false;
    // The last edit or download that broke off, for the words that tell the user what the
    // sensor holds now; it travels with the report of the refused write.
    std::optional<StoppedWrite> LastStoppedWrite;
};

// Why no sensor answers, as far as the box's reply to the wake-up tells: nothing at all came
// back on the port, or the box answered and the sensor behind it did not.
enum class NoSensorReason { Unknown, BoxSilent, BoxWithoutSensor };

// What the connection reports, each at the point of its request where the user must see it;
// the window turns the reports into lamp, status line, clip and messages.
class ConnectionListener {
public:
    virtual ~ConnectionListener() = default;

    // A poll found no sensor. Comes before the state changes, so that whatever the window
    // finishes now (a field being left) still sees the old state.
    virtual void SensorLeaving() {}
    // No sensor to work with: searching.
    virtual void Searching() {}
    // A sensor answered where none was connected; it is read (or written back) now.
    virtual void Connecting() {}
    // The image holds no sensor (the full read on connecting broke off, or the link moved to
    // another port). Searching follows.
    virtual void ConnectFailed() {}
    // The sensor is connected and the image is its own.
    virtual void Established() {}
    // The image changed as a whole: the pages fill again.
    virtual void ImageChanged() {}
    virtual void PendingChanged(bool /*pending*/) {}
    // The sensor went away with its changes unstored. The connection waits (its polls do
    // nothing) until WarningAnswered says what the user did.
    virtual void WarnOfDisconnect() {}
    // The sensor refused a write of an edit.
    virtual void WriteRefused() {}
    // Another sensor answered where the image's changes were pending: they are not written
    // into it. pending is the image as the changes left it, for the user to keep.
    virtual void PendingDropped(const ParameterImageCells& /*pending*/) {}
    // After each poll that found no sensor, once the reason is known; Unknown when a sensor
    // answers again (or the port changed) and a reason shown before no longer holds.
    virtual void NoSensorBecause(NoSensorReason /*reason*/) {}
};

class Connection {
public:
    // Without a listener nobody hears the reports (the command-line tool asks for none).
    explicit Connection(LinkOwner& link, ConnectionListener* listener = nullptr)
        : link_(link), listener_(listener) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void SetListener(ConnectionListener* listener) { listener_ = listener; }

    const ConnectionState& State() const { return state_; }
    // The window's fields of the same names refer into this; the page host sets the count of
    // missed polls through them after a field was judged, tests set up a starting state.
    ConnectionState& MutableState() { return state_; }

    // The second factory number the sensor answers to while a download or a factory-number
    // edit is not stored: the one its EEPROM still holds. kNoSensorKnown when there is none.
    std::int32_t FormerFactoryNumber() const { return formerFactoryNumber_; }
    // True when a sensor answering with this number is the one the image belongs to.
    bool KnowsSensor(std::int32_t factoryNumber) const;

    // True while the disconnect warning is up: polls then do nothing.
    bool WarningShown() const { return state_.MissedPolls == kWarnAtMissedPolls && state_.ChangesPending; }

    // --- requests
    // One poll: the three-step test (port, register 25, security bit); found or lost.
    void Poll();
    // The disconnect warning's Update: true when the sensor answers, waking the box if need be.
    bool ProbeSensor();
    // The user closed the disconnect warning: sensorBack after an Update that found it.
    void WarningAnswered(bool sensorBack);
    // For a program that does not poll: wake and unlock, then test the sensor as the poll after
    // that would, without the second of waiting. True when the sensor answered; the box has
    // then had its pause, so the next exchange may follow at once.
    bool Contact();
    // Stores the working registers in the EEPROM and reads the sensor back, whatever it did.
    // True when the sensor took the command; outcome, if given, tells how its answer ended
    // (only Refused says the store did not happen).
    bool StoreInEeprom(TAnalogCom::Outcome* outcome = nullptr);
    // Reads the sensor in full into the image, for a program that does not poll; nothing of
    // the connection's state changes. nullopt when every register and the identity came.
    std::optional<FullReadStop> ReadSensor();
    // Writes a whole file's registers into the sensor. True when every write was taken; on
    // failure the image is cleared and the next poll reads the sensor in full.
    bool Download(const FileRegisters& registers);

    // An edit: change computes the edited values from the image as it stands, and the given
    // registers are written in that order, stopping at the first one the sensor refuses (the
    // rest would build on a value it does not hold). The image takes each written value only
    // once the sensor has accepted it. The outcome is applied as EditOutcome says. Nothing happens
    // without a link.
    using ImageChange = std::function<void(ParameterImageCells&)>;
    EditWrites WriteEdit(const std::string& what, const ImageChange& change,
                         const std::vector<int>& registers);
    // The same for one value that goes to a special address (no image cell behind it).
    EditWrites WriteSpecial(const std::string& what, std::uint8_t address, std::int32_t value);
    // Cell values the window worked out before it asked for an edit (a factory page sets
    // several cells at once). The next WriteEdit starts from them, so that the cells it
    // writes take their values only once the sensor accepted them; WriteSpecial takes them
    // only with its acceptance. Later values of a cell replace earlier ones.
    using CellValues = std::vector<std::pair<std::size_t, std::int32_t>>;
    void CarryCells(const CellValues& cells);
    // Asked between the writes of a running edit: true when a newer edit of the same field
    // is waiting. That edit writes every one of these registers again, from what the sensor
    // took of this one, so the rest of this one would only keep the user's latest text from
    // the sensor. The registers written so far count as an accepted edit.
    void SetEditSuperseded(std::function<bool()> superseded) { superseded_ = std::move(superseded); }

    // The link, for work that talks to it directly (the sensor test, a DAC command); only in a
    // session of its own.
    LinkOwner& Link() { return link_; }

    // --- outcomes of work done on the link elsewhere
    // An edit's writes: all taken, or broken off at a refusal after anyAccepted writes were
    // taken before it.
    void EditOutcome(bool allAccepted, bool anyAccepted);
    // The sensor now carries this factory number (an edit of it); until the changes are
    // stored, it still answers to the one before after a power cycle.
    void SensorRenumbered(std::int32_t factoryNumber);
    // A field was left with good (true) or bad text.
    void EntryJudged(bool valid);
    void MarkChangesPending();
    void ClearChangesPending();
    // Forget the connection (a language switch): the next poll connects afresh.
    void Reset();
    // The link now talks to another port: whatever was known of the sensor behind the old one
    // (its numbers, its identity, its unstored changes) no longer counts, and the next poll
    // finds and reads whatever answers there, as at start-up.
    void ForgetSensor();

private:
    void ApplyCarried(ParameterImageCells& image);
    static std::optional<FullReadStop> ReadAllOf(TAnalogCom& com);

    ConnectionListener& Listener();
    bool SensorAnswers(TAnalogCom& com);
    void WakeAndUnlock(TAnalogCom& com);
    void SensorFound(TAnalogCom& com);
    void ConnectSensor(TAnalogCom& com);
    void SensorLost(TAnalogCom& com);
    void ShowSearching();
    void SetPending(bool pending);
    void TellReason(NoSensorReason reason);
    void ForgetFormerNumber() { formerFactoryNumber_ = kNoSensorKnown; }
    // Whether the sensor answering now is the hardware the image was read from: its DAC
    // calibration and MAC address are the ones read then, or the ones the image now holds.
    // nullopt when its identity could not be read.
    std::optional<bool> SameHardware(TAnalogCom& com) const;
    void RememberHardware(const ParameterImageCells& image);

    LinkOwner& link_;
    ConnectionListener* listener_;
    ConnectionState state_;
    std::int32_t formerFactoryNumber_ = kNoSensorKnown;
    // The identity the sensor had when it was last read in full (or stored): what its EEPROM
    // gives back after a power cycle.
    std::optional<SensorIdentity> readHardware_;

    // A write the sensor refused leaves the image holding the refused value, while the
    // sensor's working registers keep what it had, earlier accepted edits included. The next
    // poll that finds the sensor therefore reads it afresh instead of trusting the image, and
    // gives the update button back if edits it took are still unstored.
    struct RefusedWrite {
        bool reread = false;
        bool changesPending = false;
        std::int32_t factoryNumber = 0; // the sensor the refused edit was meant for
    };
    RefusedWrite refused_;
    CellValues carried_;
    std::function<bool()> superseded_;

    // The box acknowledged the last wake-up since a sensor last answered: a poll that then
    // still finds no sensor knows the box is there and the sensor is not.
    bool boxHeard_ = false;
    NoSensorReason reason_ = NoSensorReason::Unknown;
};

} // namespace klt
