#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace klt::emu {

// What can go wrong with the answer to a frame for one address.
enum class ReplyFault {
    Nak,     // the frame is refused and has no effect
    Garbage, // the frame takes effect, but the answer arrives as wrong bytes
    Short,   // the frame takes effect, but the answer is cut off half way
    Lose,    // the frame takes effect, but its answer never arrives; once, then the fault is gone
};

// One fault or control line, from --fault or from standard input.
struct Command {
    enum class Kind {
        Silent,     // answer nothing at all, not even the wake-up frame
        Awake,      // end "silent" and act as if woken
        Sleep,      // back to waiting for the wake-up frame
        PowerCycle, // box and sensor restart: working registers reloaded from the EEPROM
        Fault,      // a ReplyFault for one address
        Clear,      // remove the faults and pinned values of one address, or of all
        Family,     // answer another identity on address 71
        Set,        // put a value into a register or pin a measurement
        Unplug,     // the device disappears
        Replug,     // a new device appears (at the --link path)
        Pull,       // the sensor is taken off the box; the box itself still answers
        Insert,     // another sensor (factory number in value) is plugged into the box
        Quit,
    };
    Kind kind = Kind::Quit;
    ReplyFault fault = ReplyFault::Nak;
    std::optional<std::uint8_t> address;
    std::int32_t value = 0;
};

// Parses one line; nothing and a message for anything it does not understand.
std::optional<Command> parseCommand(const std::string& line, std::string& error);

// The faults in force for each address.
class FaultSet {
public:
    void set(std::uint8_t address, ReplyFault fault) { faults_[address] = fault; }
    // A fault that acts once, on the next frame to its address, and is then gone.
    static bool isOnce(ReplyFault fault) { return fault == ReplyFault::Lose; }
    void clear(std::uint8_t address) { faults_.erase(address); }
    void clearAll() { faults_.clear(); }
    std::optional<ReplyFault> faultFor(std::uint8_t address) const;

private:
    std::map<std::uint8_t, ReplyFault> faults_;
};

// The answer as a faulty line delivers it (Garbage and Short; Nak is the box's own doing).
std::vector<std::uint8_t> damageReply(ReplyFault fault, const std::vector<std::uint8_t>& reply);

} // namespace klt::emu
