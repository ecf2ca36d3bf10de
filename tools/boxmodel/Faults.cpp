/*
 * Turns operator lines into Command values, keeps the faults set for each address and changes
 * replies to match a fault. parseCommand splits a line on whitespace, lowercases only the first
 * word, and tries in turn the verbs that take no argument, the fault verbs that take one address,
 * then clear, family, insert and set. Every number goes through parseNumber with a range check, so
 * a malformed or out-of-range argument gives a usage message instead of a Command. FaultSet is a
 * map from address to fault, and damageReply produces the bytes that a faulty line delivers for a
 * reply.
 */
#include "tools/boxmodel/Faults.h"

#include "tools/boxmodel/SensorModel.h"

#include <cctype>
#include <charconv>
#include <sstream>

namespace klt::emu {

namespace {

// Decimal, or hexadecimal with 0x; a value may also be given as an unsigned 32-bit pattern.
bool parseNumber(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& value) {
    // A leading sign is removed before the base is chosen, so "-0x10" gives -16.
    std::string digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    int base = 10;
    // Needing more than two characters means a bare "0x" stays decimal, and from_chars then stops
    // at the 'x' and the text is rejected.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.erase(0, 2);
    }
    // Twelve digits, even in hexadecimal, stay below 2^48, so the magnitude cannot overflow int64
    // and only the range check decides.
    if (digits.empty() || digits.size() > 12)
        return false;
    std::int64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    // Trailing characters such as "12ab" in decimal make the whole argument invalid.
    if (error != std::errc() || end != digits.data() + digits.size())
        return false;
    value = negative ? -magnitude : magnitude;
    return value >= low && value <= high;
}

bool parseAddress(const std::string& text, std::uint8_t& address) {
    std::int64_t value = 0;
    if (!parseNumber(text, 0, 255, value))
        return false;
    address = static_cast<std::uint8_t>(value);
    return true;
}

// Accepts both signed and unsigned 32-bit spellings: 4294967295 and 0xFFFFFFFF both become -1, and
// 0x80000000 becomes -2147483648.
bool parseValue(const std::string& text, std::int32_t& value) {
    std::int64_t wide = 0;
    if (!parseNumber(text, -2147483648LL, 4294967295LL, wide))
        return false;
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
    return true;
}

// Limits set to the working registers and the special addresses that SensorModel reports as
// readable.
bool settable(std::uint8_t address) {
    return address < proto::kRegisterCount || SensorModel::isReadableSpecial(address);
}

} // namespace

std::optional<Command> parseCommand(const std::string& line, std::string& error) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    if (words.empty()) {
        error = "empty command";
        return std::nullopt;
    }
    // Only the verb ignores case; the error for an unknown verb quotes the word as it was typed.
    std::string verb = words[0];
    for (char& c : verb)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t arguments = words.size() - 1;

    Command command;
    struct Plain {
        const char* name;
        Command::Kind kind;
    };
    static constexpr Plain plain[] = {
        {"silent", Command::Kind::Silent}, {"awake", Command::Kind::Awake},
        {"sleep", Command::Kind::Sleep},   {"power-cycle", Command::Kind::PowerCycle},
        {"unplug", Command::Kind::Unplug}, {"replug", Command::Kind::Replug},
        {"quit", Command::Kind::Quit},     {"pull", Command::Kind::Pull},
    };
    // These verbs reject any extra word rather than ignoring it.
    for (const Plain& p : plain) {
        if (verb == p.name) {
            if (arguments != 0) {
                error = "\"" + verb + "\" takes no argument";
                return std::nullopt;
            }
            command.kind = p.kind;
            return command;
        }
    }

    struct Faulty {
        const char* name;
        ReplyFault fault;
    };
    static constexpr Faulty faults[] = {{"nak", ReplyFault::Nak},
                                        {"garbage", ReplyFault::Garbage},
                                        {"short", ReplyFault::Short},
                                        {"lose", ReplyFault::Lose}};
    // Each fault verb needs exactly one address from 0 to 255, and any address in that range is
    // accepted here, not just the settable ones.
    for (const Faulty& f : faults) {
        if (verb == f.name) {
            std::uint8_t address = 0;
            if (arguments != 1 || !parseAddress(words[1], address)) {
                error = "usage: " + verb + " ADDRESS (0 to 255)";
                return std::nullopt;
            }
            command.kind = Command::Kind::Fault;
            command.fault = f.fault;
            command.address = address;
            return command;
        }
    }

    // With no argument, address stays empty, which means clear every address.
    if (verb == "clear") {
        command.kind = Command::Kind::Clear;
        if (arguments == 0)
            return command;
        std::uint8_t address = 0;
        if (arguments != 1 || !parseAddress(words[1], address)) {
            error = "usage: clear [ADDRESS]";
            return std::nullopt;
        }
        command.address = address;
        return command;
    }
    if (verb == "family") {
        if (arguments != 1 || !parseValue(words[1], command.value)) {
            error = "usage: family NUMBER (the identity answered on address 71)";
            return std::nullopt;
        }
        command.kind = Command::Kind::Family;
        return command;
    }
    if (verb == "insert") {
        // The value is parsed first and then has to be above zero, so 0, a negative number or a
        // pattern of 0x80000000 or higher is refused.
        if (arguments != 1 || !parseValue(words[1], command.value) || command.value <= 0) {
            error = "usage: insert FACTORYNUMBER (a positive number)";
            return std::nullopt;
        }
        command.kind = Command::Kind::Insert;
        return command;
    }
    if (verb == "set") {
        std::uint8_t address = 0;
        // Both arguments are checked for syntax before the address is checked for settability, so
        // the usage message takes priority.
        if (arguments != 2 || !parseAddress(words[1], address) || !parseValue(words[2], command.value)) {
            error = "usage: set REGISTER VALUE";
            return std::nullopt;
        }
        if (!settable(address)) {
            error = "set: " + words[1] +
                    " is neither a register 0 to 41 nor a readable address (50, 51, 71, 73 to 77, 79)";
            return std::nullopt;
        }
        command.kind = Command::Kind::Set;
        command.address = address;
        return command;
    }
    error = "unknown command \"" + words[0] + "\" (see --help)";
    return std::nullopt;
}

// Only looks the address up; it does not remove a once-only fault.
std::optional<ReplyFault> FaultSet::faultFor(std::uint8_t address) const {
    const auto it = faults_.find(address);
    if (it == faults_.end())
        return std::nullopt;
    return it->second;
}

std::vector<std::uint8_t> damageReply(ReplyFault fault, const std::vector<std::uint8_t>& reply) {
    switch (fault) {
    // Alternating 0xA5 and 0x5A keeps the reply's length but gives bytes that differ from the
    // original.
    case ReplyFault::Garbage: {
        // Same length, but neither an acknowledgement nor a rejection.
        std::vector<std::uint8_t> noise(reply.size());
        for (std::size_t i = 0; i < noise.size(); ++i)
            noise[i] = i % 2 == 0 ? 0xA5 : 0x5A;
        return noise;
    }
    case ReplyFault::Short:
        // Keeps the first half rounded up: a 6-byte read reply becomes 3 bytes, a 2-byte
        // acknowledgement 1 byte, and an empty reply stays empty.
        return {reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>((reply.size() + 1) / 2)};
    case ReplyFault::Lose:
        return {};
    // A refusal changes how the box answers, not the bytes on the line, so the reply is returned
    // unchanged.
    case ReplyFault::Nak:
        break;
    }
    return reply;
}

} // namespace klt::emu
