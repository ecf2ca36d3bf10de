/*
 * Emulates the programmer box that sits in front of a SensorModel. handle passes each frame
 * through four gates in turn: silence, sleep, a missing sensor and injected faults. It then hands
 * writes to handleWrite and reads to handleRead, and both act on the sensor and build timed
 * replies. Every reply is an ACK or NAK closed by CR, and read replies carry four value bytes in
 * between. awake_ and secure_ decide which writes pass, and a wake-up always clears the security
 * bit. lastFrame_ and lastAnswerWhole_ carry over from one frame to the next, so that a repeated
 * frame is marked as a retry.
 */
#include "tools/boxmodel/ProgrammerBox.h"

#include "tools/boxmodel/EmulatorTiming.h"

#include <cstdio>

namespace klt::emu {

namespace {

std::vector<std::uint8_t> ack() {
    return {proto::ACK, proto::CR};
}
std::vector<std::uint8_t> nak(NakCode code) {
    return {proto::NAK, code, proto::CR};
}

// Packs the value big-endian after the ACK. For example, -2 becomes bits 0xFFFFFFFE and gives ACK
// FF FF FF FE CR, while 258 gives ACK 00 00 01 02 CR.
std::vector<std::uint8_t> valueReply(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return {proto::ACK,
            static_cast<std::uint8_t>(bits >> 24),
            static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits),
            proto::CR};
}

// Returns a single ACK with persistentChanged false; callers that touch the EEPROM, factory copy
// or MAC set the flag themselves afterwards.
BoxAnswer accept(double delayMs, std::string note = {}) {
    return {{{ack(), delayMs}}, std::move(note), false};
}

// Command addresses are the range from WakeAddress to StoreEepromAddress plus DacAddress.
// handleWrite uses this set to accept writes, and handleRead uses it to answer with
// wrong-direction instead of unknown-address.
bool isCommand(std::uint8_t address) {
    return (address >= proto::WakeAddress && address <= proto::StoreEepromAddress) ||
           address == proto::DacAddress;
}

} // namespace

BoxAnswer ProgrammerBox::refuse(const Frame& frame, NakCode code, std::string why) const {
    // A NAK keeps the timing the ACK or value reply would have had: the configured acknowledge
    // delay for writes and the fixed read delay for reads.
    const double delayMs = frame.kind == Frame::Kind::Write ? ackDelayMs_ : kReadReplyDelayMs;
    return {{{nak(code), delayMs}}, std::move(why), false};
}

BoxAnswer ProgrammerBox::handle(const Frame& frame, double nowMs) {
    // Silence is checked first, so even a wake-up frame is dropped, and noteRepeat never sees the
    // frame.
    if (silent_)
        return {{}, "ignored: the box is silent", false};
    const bool isWake = frame.kind == Frame::Kind::Write && frame.address == proto::WakeAddress &&
                        frame.value == proto::kWakeValue;
    // While asleep, only a wake-up write carrying the exact wake value gets through. A wake-up
    // with another value is ignored here rather than refused, because the refusal in handleWrite
    // can only be reached once the box is awake.
    if (!awake_ && !isWake)
        return {{}, "ignored: the box waits for the wake-up frame", false};

    const bool boxOwn = frame.kind == Frame::Kind::Write &&
                        (frame.address == proto::WakeAddress || frame.address == proto::SecurityBitAddress);
    // Only writes to the wake and security-bit addresses count as the box's own; a read of either
    // address still goes unanswered when no sensor is present.
    if (!sensorPresent_ && !boxOwn)
        return {{}, "ignored: no sensor on the box", false};

    // A NAK fault is handled before dispatch, so the frame changes neither the sensor nor awake_
    // or secure_. Its NAK leaves the box intact, so the answer counts as whole.
    const auto fault = faults_.faultFor(frame.address);
    if (fault == ReplyFault::Nak) {
        BoxAnswer answer = refuse(frame, NakInjected, "refused: nak fault on this address");
        noteRepeat(frame, answer);
        lastAnswerWhole_ = true;
        return answer;
    }

    BoxAnswer answer = frame.kind == Frame::Kind::Write ? handleWrite(frame) : handleRead(frame, nowMs);
    noteRepeat(frame, answer);
    // Any other fault lets the frame take full effect first and only damages the reply bytes
    // afterwards. The answer is then not whole, so sending the same frame next is noted as a
    // retry.
    lastAnswerWhole_ = !fault;
    if (fault) {
        for (Reply& reply : answer.replies)
            reply.bytes = damageReply(*fault, reply.bytes);
        const char* what = *fault == ReplyFault::Garbage ? "answer garbled by fault"
                           : *fault == ReplyFault::Short ? "answer cut short by fault"
                                                         : "answer lost by fault (once)";
        answer.note += std::string(answer.note.empty() ? "" : "; ") + what;
        // A one-shot fault is removed after its single use, so the link's retry of the same frame
        // gets a clean answer.
        if (FaultSet::isOnce(*fault))
            faults_.clear(frame.address);
    }
    return answer;
}

void ProgrammerBox::noteRepeat(const Frame& frame, BoxAnswer& answer) {
    // A link that missed an answer asks once more with the same frame. Only the box knows
    // that its answer went astray, so the log says it here, where a reader looks for it.
    const bool repeat = !lastAnswerWhole_ && frame.bytes == lastFrame_;
    lastFrame_ = frame.bytes;
    if (repeat)
        answer.note = "retry: the same frame again after its answer went astray" +
                      std::string(answer.note.empty() ? "" : "; ") + answer.note;
}

BoxAnswer ProgrammerBox::handleWrite(const Frame& frame) {
    const std::uint8_t address = frame.address;
    const std::int32_t value = frame.value;

    if (address == proto::WakeAddress) {
        if (value != proto::kWakeValue)
            return refuse(frame, NakBadArgument,
                          "refused: wake-up frame with another value than 50 52 4F 47");
        // A wake-up starts a new session: whoever woke the box must set the security bit again.
        awake_ = true;
        secure_ = false;
        return accept(ackDelayMs_, "box awake");
    }
    if (address == proto::SecurityBitAddress) {
        if (value != proto::kCommandValue)
            return refuse(frame, NakBadArgument, "refused: security bit without \"QZX!\"");
        secure_ = true;
        return accept(ackDelayMs_, "security bit set");
    }

    // Wake and security-bit writes returned above, so writes reach this point only for working
    // registers, MacHigh and the remaining command addresses. Readable specials that are not
    // writable get wrong-direction; any other address gets unknown-address.
    const bool writable = address < proto::kRegisterCount || address == proto::MacHighAddress ||
                          (isCommand(address) && address != proto::WakeAddress);
    if (!writable) {
        if (SensorModel::isReadableSpecial(address))
            return refuse(frame, NakWrongDirection, "refused: address is read-only");
        return refuse(frame, NakUnknownAddress, "refused: unknown address");
    }
    // The lock is checked after the address, so a write to an unknown address gets
    // NakUnknownAddress even while locked.
    if (!secure_)
        return refuse(frame, NakLocked, "refused: security bit not set");

    if (address < proto::kRegisterCount) {
        // Only the working copy changes, so persistentChanged stays false until an EEPROM or
        // factory store.
        sensor_.setWorkingRegister(address, value);
        return accept(ackDelayMs_);
    }
    switch (address) {
    case proto::MacHighAddress: {
        sensor_.setMacHigh(value);
        BoxAnswer answer = accept(ackDelayMs_, "MAC address stored");
        answer.persistentChanged = true;
        return answer;
    }
    case proto::StoreFactoryAddress:
    case proto::ReloadFactoryAddress: {
        if (value != proto::kCommandValue)
            return refuse(frame, NakBadArgument, "refused: command without \"QZX!\"");
        // A reload only overwrites the working registers from the factory copy, so nothing
        // persistent changes and the flag stays false.
        if (address == proto::ReloadFactoryAddress) {
            sensor_.reloadFactory();
            return accept(kFactoryReloadMs, "factory settings reloaded into the working registers");
        }
        sensor_.storeFactory();
        BoxAnswer answer = accept(kFactoryStoreMs, "working registers stored as factory settings");
        answer.persistentChanged = true;
        return answer;
    }
    case proto::StoreEepromAddress: {
        // Unlike the factory commands, the EEPROM store takes 0 rather than the command code.
        if (value != 0)
            return refuse(frame, NakBadArgument, "refused: EEPROM store with a value other than 0");
        sensor_.storeEeprom();
        BoxAnswer answer = accept(kEepromStoreMs, "working registers stored in the EEPROM");
        answer.persistentChanged = true;
        return answer;
    }
    case proto::DacAddress: {
        const auto bits = static_cast<std::uint32_t>(value);
        // Layout of the DAC value: the top byte must be zero, the next byte is the channel, and
        // the low 16 bits are the code. For example, 0x00021234 drives channel 2 at code 4660.
        const std::uint32_t channel = (bits >> 16) & 0xFF;
        if ((bits >> 24) != 0 || (channel != 1 && channel != 2))
            return refuse(frame, NakBadArgument, "refused: DAC channel must be 1 or 2");
        char note[64];
        std::snprintf(note, sizeof note, "DAC %u driven at code %u", channel, bits & 0xFFFF);
        // The first acknowledgement takes the command, the second reports the output driven.
        return {{{ack(), ackDelayMs_}, {ack(), kDacSecondAckMs}}, note, false};
    }
    default:
        // Any writable command address without a case above is refused as unknown.
        return refuse(frame, NakUnknownAddress, "refused: unknown address");
    }
}

BoxAnswer ProgrammerBox::handleRead(const Frame& frame, double nowMs) {
    const std::uint8_t address = frame.address;
    // Reads need no security bit and return the current working value, not the EEPROM copy.
    if (address < proto::kRegisterCount)
        return {{{valueReply(sensor_.workingRegister(address)), kReadReplyDelayMs}}, {}, false};
    // readSpecial returns a value only for the read-only special addresses; everything else falls
    // through to the command and unknown-address refusals.
    if (const auto value = sensor_.readSpecial(address, nowMs))
        return {{{valueReply(*value), kReadReplyDelayMs}}, {}, false};
    if (isCommand(address))
        return refuse(frame, NakWrongDirection, "refused: a command cannot be read");
    return refuse(frame, NakUnknownAddress, "refused: unknown address");
}

} // namespace klt::emu
