#include "link/AnalogCom.h"

#include <array>
#include <cmath>

namespace klt {

namespace {

using Frame7 = std::array<std::uint8_t, 7>;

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

bool TAnalogCom::WaitAcknowledge() {
    // The box never answers within 10 ms of a frame; whatever arrives that early is line
    // noise or the tail of an earlier reply, and must not be taken for this answer.
    SettleAndPurge();
    // Asking for three bytes covers the longest answer (a rejection). An acceptance is two
    // bytes, so that read always runs into the time-out; the box gives no other end marker.
    std::array<std::uint8_t, 3> reply{};
    std::uint32_t received = 0;
    ReadBytes(reply.data(), static_cast<std::uint32_t>(reply.size()), received);
    if (received == 2 && reply[0] == proto::ACK && reply[1] == proto::CR)
        return true;
    // A rejection carries an error code and a closing byte; the code means nothing we could
    // act on, so a rejection and a garbled answer end the same way.
    return false;
}

bool TAnalogCom::WriteRegister(std::uint8_t address, std::int32_t& value) {
    if (isStoreCommand(address))
        SetTimeouts(proto::kStoreTimeoutMs);
    if (DemoMode())
        return ServeDemoWrite(address, value);

    const Frame7 frame = writeFrame(address, value);
    // A frame that did not leave shows up as a missing acknowledgement; no need to look twice.
    WriteBytes(frame.data(), static_cast<std::uint32_t>(frame.size()));
    const bool accepted = WaitAcknowledge();
    // The caller put the value into the cell before passing it, so only the flag is ours.
    if (accepted && address < proto::kRegisterCount)
        ParameterImage[address].valid = true;
    SetTimeouts(proto::kTimeoutMs);
    return accepted;
}

bool TAnalogCom::ReadRegister(std::uint8_t address, RegisterCell& cell) {
    if (DemoMode())
        return ServeDemoRead(address, cell);

    clock_.raisePriority();
    const std::array<std::uint8_t, 3> frame{proto::R, address, proto::CR};
    WriteBytes(frame.data(), static_cast<std::uint32_t>(frame.size()));
    std::array<std::uint8_t, 6> reply{};
    std::uint32_t received = 0;
    ReadBytes(reply.data(), static_cast<std::uint32_t>(reply.size()), received);
    // The box may trail a byte or two after the answer; they must not lead the next reply.
    SettleAndPurge();
    clock_.normalPriority();

    if (received == 3 && reply[0] == proto::NAK) {
        // The sensor refused this address: what we knew of it before still holds.
        clock_.sleep(proto::kAfterReadPauseMs);
        return false;
    }
    if (received == 6 && reply[0] == proto::ACK) {
        // The sixth byte only closes the answer and the box makes no promise about what it
        // holds, so it is not checked.
        cell.value = static_cast<std::int32_t>(std::uint32_t{reply[1]} << 24 | std::uint32_t{reply[2]} << 16 |
                                               std::uint32_t{reply[3]} << 8 | std::uint32_t{reply[4]});
        clock_.sleep(proto::kAfterReadPauseMs);
        cell.valid = true;
        return true;
    }
    clock_.sleep(proto::kAfterReadPauseMs);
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

    std::int32_t wakeValue = proto::kWakeValue;
    const Frame7 frame = writeFrame(proto::WakeAddress, wakeValue);
    for (int attempt = 0; attempt < proto::kWakeAttempts; ++attempt) {
        WriteBytes(frame.data(), static_cast<std::uint32_t>(frame.size()));
        if (WaitAcknowledge()) {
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
    return Open(port, proto::kBaud, proto::kTimeoutMs);
}

bool TAnalogCom::SetDacOutput(std::uint8_t channel, std::uint16_t code) {
    std::int32_t value = static_cast<std::int32_t>(std::uint32_t{channel} << 16 | std::uint32_t{code});
    // The first acknowledgement only says the command arrived; the box sends a second one
    // once the output is driven, and that one is the answer.
    WriteRegister(proto::DacAddress, value);
    return WaitAcknowledge();
}

} // namespace klt
