#include "link/AnalogCom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace klt {

namespace {

using Frame7 = std::array<std::uint8_t, 7>;

// What came back for a write frame. The rules look at the first three bytes and at whether
// there were more, so that is all it keeps.
class WriteAnswer {
public:
    void add(const std::uint8_t* bytes, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i, ++size_)
            if (size_ < bytes_.size())
                bytes_[size_] = bytes[i];
    }
    std::size_t size() const { return size_; }
    bool acceptance() const { return size_ >= 2 && bytes_[0] == proto::ACK && bytes_[1] == proto::CR; }
    // A rejection carries an error code and a closing byte; the code means nothing we could
    // act on, so a rejection and a garbled answer end the same way.
    bool rejection() const { return size_ >= 3 && bytes_[0] == proto::NAK; }
    // Accepted means these two bytes and nothing else.
    bool accepted() const { return size_ == 2 && acceptance(); }
    // Nothing more belongs to this answer: a whole acceptance or rejection, or as many bytes
    // as the longest answer has, whatever they are.
    bool complete() const { return acceptance() || rejection() || size_ >= 3; }
    // How many bytes to wait for next: two finish an acceptance, three anything else.
    std::uint32_t missing() const {
        const bool mayBeAcceptance = size_ == 0 || (size_ == 1 && bytes_[0] == proto::ACK);
        return static_cast<std::uint32_t>((mayBeAcceptance ? 2 : 3) - size_);
    }

private:
    std::array<std::uint8_t, 4> bytes_{};
    std::size_t size_ = 0;
};

Frame7 writeFrame(std::uint8_t address, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return {proto::W,
            address,
            static_cast<std::uint8_t>(bits >> 24),
            static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits),
            proto::CR};
}

// Storing to EEPROM or to the factory copy keeps the sensor busy for about a second before
// it acknowledges; the usual 100 ms would report every one of them as refused.
bool isStoreCommand(std::uint8_t address) {
    return address == proto::StoreFactoryAddress || address == proto::ReloadFactoryAddress ||
           address == proto::StoreEepromAddress;
}

} // namespace

TAnalogCom::TAnalogCom(Clock& clock, SerialBackendFactory& factory, PortDirectory& directory)
    : TSerialCom(factory, directory), clock_(clock) {}

bool TAnalogCom::SettleAndPurge() {
    if (!IsOpen())
        return false;
    clock_.busyWait(proto::kSettleMs);
    Purge();
    return true;
}

bool TAnalogCom::SettleAndPurge(double alreadySpentMs) {
    if (!IsOpen())
        return false;
    if (alreadySpentMs < proto::kSettleMs)
        clock_.busyWait(static_cast<std::uint32_t>(std::ceil(proto::kSettleMs - alreadySpentMs)));
    Purge();
    return true;
}

bool TAnalogCom::IsRepeatableWrite(std::uint8_t address) {
    return address < proto::kRegisterCount || address == proto::MacHighAddress;
}

void TAnalogCom::NoteRetry(char kind, std::uint8_t address, bool answered) {
    ++retries_;
    if (retryObserver_)
        retryObserver_({kind, address, answered});
}

TAnalogCom::Heard TAnalogCom::SendWriteFrame(std::uint8_t address, std::int32_t value, AckListen listen) {
    if (!IsOpen())
        return Heard{Outcome::Lost, clock_.nowMs(), false};
    const Frame7 frame = writeFrame(address, value);
    // Whatever waits on the line now came after some earlier exchange had stopped listening:
    // a late answer must never be taken for the answer to this frame. Dropping it costs no time.
    Purge();
    // The frame and its answer are the moments that must not wait for the processor.
    clock_.raisePriority();
    const double handedOverMs = clock_.nowMs();
    // A frame that did not leave shows up as a missing acknowledgement; no need to look twice.
    WriteBytes(frame.data(), static_cast<std::uint32_t>(frame.size()));
    return CollectAcknowledge(listen, FrameLeftMs(handedOverMs, clock_.nowMs(), frame.size()));
}

// The settle counts from the frame's last byte, and the moment the drain returns is a poor
// witness of that: a loaded machine can hold this program off for many milliseconds just
// then. A port that keeps the line's pace drains a frame in its wire time, so the frame was
// through that long after it was handed over. A port that passes frames on at once (a
// pseudo-terminal) gives itself away by a single quick drain; a slow one may only mean that
// the program was held off meanwhile.
double TAnalogCom::FrameLeftMs(double handedOverMs, double drainedMs, std::size_t bytes) {
    constexpr double kBitsPerByte = 10.0; // start bit, eight data bits, stop bit
    constexpr double kToleranceMs = 0.5;
    const double wireMs = static_cast<double>(bytes) * kBitsPerByte * 1000.0 / proto::kBaud;
    const std::string& device = DeviceName();
    if (device != drainedDevice_) {
        drainedDevice_ = device;
        quickestDrainMs_ = std::numeric_limits<double>::infinity();
    }
    quickestDrainMs_ = std::min(quickestDrainMs_, drainedMs - handedOverMs);
    return quickestDrainMs_ >= wireMs - kToleranceMs ? handedOverMs + wireMs : handedOverMs;
}

TAnalogCom::Heard TAnalogCom::CollectAcknowledge(AckListen listen, double frameLeftMs) {
    Heard heard;
    heard.listenEndMs = clock_.nowMs();
    if (!IsOpen()) {
        clock_.normalPriority();
        return heard;
    }
    WriteAnswer answer;
    const auto takeArrived = [this, &answer](double keepSeenAfterMs, std::uint32_t mayWaitMs) {
        std::array<std::uint8_t, 16> chunk{};
        std::uint32_t got = 0;
        do {
            if (!ReadArrived(chunk.data(), static_cast<std::uint32_t>(chunk.size()), got, mayWaitMs))
                return;
            mayWaitMs = 0;
            if (clock_.nowMs() > keepSeenAfterMs)
                answer.add(chunk.data(), got);
        } while (got == chunk.size());
    };

    // The box never answers within 10 ms of a frame; whatever arrives that early is line
    // noise or the tail of an earlier reply, and must not be taken for this answer. The port
    // is watched during the settle instead of purged after it: on a busy machine the settle
    // can end tens of milliseconds late, and a purge then would throw away an answer that
    // came in time. A look that was over within the 10 ms saw only early bytes; whatever a
    // later look finds is kept, since nobody can tell any more whether it came a moment
    // sooner, and losing a good answer is the worse mistake.
    const double settleEndMs = frameLeftMs + proto::kSettleMs;
    const auto settleMs = static_cast<std::uint32_t>(std::max(0.0, std::ceil(settleEndMs - clock_.nowMs())));
    clock_.busyWaitWatching(settleMs, [&](std::uint32_t mayWaitMs) { takeArrived(settleEndMs, mayWaitMs); });

    const std::int32_t timeoutMs = TimeoutMs();
    if (listen == AckListen::WholeTimeout) {
        // The window is counted from the end of the settle, not from whenever this program
        // gets round to reading: the DAC command's second answer follows the first window, and
        // a late start here would take it for part of the first.
        heard.listenEndMs = settleEndMs + timeoutMs;
        const auto leftMs = static_cast<std::int32_t>(std::ceil(heard.listenEndMs - clock_.nowMs()));
        std::array<std::uint8_t, 3> reply{};
        std::uint32_t received = 0;
        if (leftMs <= 0)
            takeArrived(std::numeric_limits<double>::lowest(), 0);
        else if (answer.size() < reply.size() && (leftMs == timeoutMs || SetTimeouts(leftMs)))
            ReadBytes(reply.data(), static_cast<std::uint32_t>(reply.size() - answer.size()), received);
        answer.add(reply.data(), received);
        if (IsOpen() && TimeoutMs() != timeoutMs)
            SetTimeouts(timeoutMs);
        clock_.normalPriority();
        heard.outcome = answer.accepted()    ? Outcome::Answered
                        : answer.rejection() ? Outcome::Refused
                                             : Outcome::Lost;
        return heard;
    }

    // The box gives no end marker, but an acceptance or a rejection is whole by its bytes:
    // once it is in, waiting out the time-out only delays the next exchange.
    const double listenEndMs = clock_.nowMs() + timeoutMs;
    while (!answer.complete()) {
        const auto leftMs = static_cast<std::int32_t>(std::ceil(listenEndMs - clock_.nowMs()));
        if (leftMs <= 0 || (leftMs != TimeoutMs() && !SetTimeouts(leftMs)))
            break;
        std::array<std::uint8_t, 3> bytes{};
        const std::uint32_t wanted = answer.missing();
        std::uint32_t received = 0;
        ReadBytes(bytes.data(), wanted, received);
        answer.add(bytes.data(), received);
        if (received < wanted)
            break;
    }
    if (IsOpen() && TimeoutMs() != timeoutMs)
        SetTimeouts(timeoutMs);
    clock_.normalPriority();
    heard.listenEndMs = clock_.nowMs();

    if (answer.complete()) {
        // A box may need a moment between an answer and the next frame, as it gets after a
        // read. Whatever it sends meanwhile makes the answer longer than any it gives, and
        // must not lead the next reply either.
        clock_.sleep(proto::kAfterAnswerGapMs);
        takeArrived(std::numeric_limits<double>::lowest(), 0);
        heard.completeAnswer = true;
    }
    heard.outcome = answer.accepted()                          ? Outcome::Answered
                    : answer.size() == 3 && answer.rejection() ? Outcome::Refused
                                                               : Outcome::Lost;
    return heard;
}

bool TAnalogCom::ChangesSensor(std::uint8_t address) {
    return address != proto::WakeAddress && address != proto::SecurityBitAddress;
}

bool TAnalogCom::WriteRegister(std::uint8_t address, std::int32_t& value) {
    if (changeObserver_ && ChangesSensor(address))
        changeObserver_(address);
    if (isStoreCommand(address))
        SetTimeouts(proto::kStoreTimeoutMs);
    if (DemoMode()) {
        lastWriteOutcome_ = Outcome::Answered;
        return ServeDemoWrite(address, value);
    }

    // The DAC command is answered twice, the second time only after the first answer's whole
    // time-out: ending that wait early would have the second answer come too late.
    const AckListen listen =
        address == proto::DacAddress ? AckListen::WholeTimeout : AckListen::UntilAnswered;
    Heard heard = SendWriteFrame(address, value, listen);
    bool anAnswerWasLost = false;
    // One pause of the machine (or a byte lost on the line) must not cost the user an edit:
    // a register write whose answer went missing goes out once more, after the quiet gap an
    // answer would have been given.
    if (heard.outcome == Outcome::Lost && IsRepeatableWrite(address) && !PortFailed()) {
        if (!heard.completeAnswer)
            clock_.sleep(proto::kAfterAnswerGapMs);
        anAnswerWasLost = true;
        heard = SendWriteFrame(address, value, listen);
        NoteRetry('W', address, heard.outcome != Outcome::Lost);
    }
    const bool accepted = heard.outcome == Outcome::Answered;
    lastWriteOutcome_ = anAnswerWasLost && !accepted ? Outcome::Lost : heard.outcome;
    lastWriteListenEndMs_ = heard.listenEndMs;
    // The caller put the value into the cell before passing it, so only the flag is ours.
    if (accepted && address < proto::kRegisterCount)
        ParameterImage[address].valid = true;
    SetTimeouts(proto::kTimeoutMs);
    return accepted;
}

TAnalogCom::Outcome TAnalogCom::ReadOnce(std::uint8_t address, std::int32_t& value) {
    // A late answer to an earlier frame must not become this one's reply.
    Purge();
    clock_.raisePriority();
    const std::array<std::uint8_t, 3> frame{proto::R, address, proto::CR};
    WriteBytes(frame.data(), static_cast<std::uint32_t>(frame.size()));
    std::array<std::uint8_t, 6> reply{};
    std::uint32_t received = 0;
    ReadBytes(reply.data(), static_cast<std::uint32_t>(reply.size()), received);
    // The box may trail a byte or two after the answer; they must not lead the next reply.
    SettleAndPurge();
    clock_.normalPriority();
    clock_.sleep(proto::kAfterReadPauseMs);

    if (received == 3 && reply[0] == proto::NAK)
        return Outcome::Refused;
    if (received == 6 && reply[0] == proto::ACK) {
        // The sixth byte only closes the answer and the box makes no promise about what it
        // holds, so it is not checked.
        value = static_cast<std::int32_t>(std::uint32_t{reply[1]} << 24 | std::uint32_t{reply[2]} << 16 |
                                          std::uint32_t{reply[3]} << 8 | std::uint32_t{reply[4]});
        return Outcome::Answered;
    }
    return Outcome::Lost;
}

bool TAnalogCom::ReadRegister(std::uint8_t address, RegisterCell& cell) {
    if (DemoMode()) {
        lastReadOutcome_ = Outcome::Answered;
        return ServeDemoRead(address, cell);
    }

    std::int32_t value = 0;
    Outcome outcome = ReadOnce(address, value);
    // A reply lost to a pause of the machine or to the line is asked for once more; the read
    // has already kept its pause, which is all the box needs before the next frame. A port
    // that failed outright is left to the caller's recovery.
    if (outcome == Outcome::Lost && !PortFailed()) {
        outcome = ReadOnce(address, value);
        NoteRetry('R', address, outcome != Outcome::Lost);
    }
    lastReadOutcome_ = outcome;
    switch (outcome) {
    case Outcome::Answered:
        cell.value = value;
        cell.valid = true;
        return true;
    case Outcome::Refused:
        // The sensor refused this address: what we knew of it before still holds.
        return false;
    case Outcome::Lost:
        break;
    }
    cell.valid = false;
    return false;
}

bool TAnalogCom::WakeProgrammer() {
    // The wake frame is answered within a few milliseconds once the box listens; a short
    // time-out keeps thirty tries against a sleeping box to about two seconds.
    SetTimeouts(proto::kWakeTimeoutMs);
    // A pulse on RTS gets the box's attention before the wake frames. Where RTS cannot be
    // driven (a pseudo-terminal) the frames alone have to do.
    SetRts();
    clock_.sleep(proto::kRtsPulseMs);
    ClearRts();
    SettleAndPurge();

    for (int attempt = 0; attempt < proto::kWakeAttempts; ++attempt) {
        if (SendWriteFrame(proto::WakeAddress, proto::kWakeValue, AckListen::UntilAnswered).outcome ==
            Outcome::Answered) {
            SetTimeouts(proto::kTimeoutMs);
            return true;
        }
    }
    SettleAndPurge();
    SetTimeouts(proto::kTimeoutMs);
    return false;
}

bool TAnalogCom::CheckLink() {
    if (DemoMode())
        return true;
    // A byte that happens to be waiting is of no use to anyone: no exchange is running.
    std::uint8_t discarded = 0;
    std::uint32_t received = 0;
    ReadBytes(&discarded, 1, received);
    if (!LastReadCallFailed())
        return true;
    // The adapter was unplugged (or the port was lost earlier): once it is back, the same
    // number opens the same device again.
    Close();
    return Reopen(PortNumber());
}

bool TAnalogCom::Reopen(std::uint8_t port) {
    const bool opened = Open(port, proto::kBaud, proto::kTimeoutMs);
    if (DemoMode())
        LoadFactorySensor();
    return opened;
}

bool TAnalogCom::SetDacOutput(std::uint8_t channel, std::uint16_t code) {
    std::int32_t value = static_cast<std::int32_t>(std::uint32_t{channel} << 16 | std::uint32_t{code});
    // The first acknowledgement only says the command arrived; the box sends a second one
    // once the output is driven, and that one is the answer.
    WriteRegister(proto::DacAddress, value);
    // Its window follows the first one's, wherever this program happens to be by then.
    if (!IsOpen())
        return false;
    clock_.raisePriority();
    return CollectAcknowledge(AckListen::WholeTimeout, lastWriteListenEndMs_).outcome == Outcome::Answered;
}

} // namespace klt
