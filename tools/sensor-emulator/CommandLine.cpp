/*
 * Turns the emulator's argument list into an Options value and supplies its usage text.
 * parseCommandLine walks the arguments once, taking each option's value either after "=" in the
 * same argument or from the argument that follows. It stops at the first argument it cannot use,
 * leaving a message in error and returning nothing. The acknowledgement delay passes through
 * parseDelay before it is stored; link, state, log and fault values must not be empty. helpText is
 * a fixed string that documents the options, the emulated box and the commands read from standard
 * input.
 */
#include "CommandLine.h"

#include <charconv>

namespace klt::emu {

namespace {

// Longer than any time-out of the link: a box that slow is as good as silent.
constexpr double kLongestAckDelayMs = 60000.0;

// Accepts only a plain decimal that fills the whole text and lies from 0 to 60000. For example,
// "15.5" gives 15.5, "15ms" fails because parsing stops before "ms", and "-1" fails the range
// test.
std::optional<double> parseDelay(const std::string& text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    // With chars_format::fixed no exponent is read, so in "1e3" parsing stops at "e", stop falls
    // short of end and the text is refused.
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    // The range test is negated rather than written as two "less than / greater than" checks, so a
    // NaN, for which both comparisons are false, is refused too.
    if (error != std::errc() || stop != end || !(value >= 0.0 && value <= kLongestAckDelayMs))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<Options> parseCommandLine(const std::vector<std::string>& arguments, std::string& error) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // A copy, because an inline "=value" is cut off from the name below while arguments stays
        // untouched for the error message.
        std::string name = arguments[i];
        std::optional<std::string> inlineValue;
        // Only "--" options are split at "=". "-h=1" stays whole and ends as an unknown option,
        // while "--help=1" becomes "--help" with an ignored value.
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.erase(eq);
        }
        // Without an inline value this takes the next argument and advances i past it, whatever it
        // looks like. For example, "--log --fault" makes "--fault" the log file instead of reading
        // it as an option.
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };
        // Help does not end the loop, so a bad option after "--help" still makes the whole command
        // line fail.
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--no-wire-delay" && !inlineValue) {
            options.wireDelay = false;
        } else if (name == "--ack-delay") {
            const auto text = value();
            // A missing value and an unusable number end in the same message.
            const auto delay = text ? parseDelay(*text) : std::nullopt;
            if (!delay) {
                error = "--ack-delay needs a number of milliseconds from 0 to 60000";
                return std::nullopt;
            }
            options.ackDelayMs = *delay;
        } else if (name == "--link" || name == "--state" || name == "--log" || name == "--fault") {
            const auto text = value();
            // An empty value, as in "--state=" or an empty next argument, is refused just like a
            // missing one.
            if (!text || text->empty()) {
                error = name + " needs a value";
                return std::nullopt;
            }
            // A repeated link, state or log option overwrites the earlier one, so the last one
            // wins; repeated faults accumulate in command-line order.
            if (name == "--link")
                options.linkPath = *text;
            else if (name == "--state")
                options.statePath = *text;
            else if (name == "--log")
                options.logPath = *text;
            else
                options.faults.push_back(*text);
        } else {
            // Quotes the argument as given, including any "=value" part, rather than the shortened
            // name.
            error = "unknown option " + arguments[i];
            return std::nullopt;
        }
    }
    // Fields no option touched keep their defaults: wire delay on, the standard acknowledgement
    // delay, empty paths and no faults.
    return options;
}

// A raw string literal, so every line break and alignment space is printed exactly as written.
std::string helpText() {
    return R"(Usage: sensor-emulator [--link PATH] [--state FILE] [--log FILE] [--no-wire-delay]
                       [--ack-delay MS] [--fault COMMAND]...

Emulates a VQM programmer box with a KLT analog sensor behind it on a pseudo-terminal.
The first line on standard output is the device path to open (e.g. /dev/pts/5); point
the configurator or any serial program at it. Stop with Ctrl+C (SIGINT) or SIGTERM.

Options:
  --link PATH      also make PATH a symbolic link to the device, and keep it pointing at
                   the current device after "unplug"/"replug". Use the link path, not the
                   /dev/pts path, whenever the device is unplugged and plugged back in: a
                   replugged device gets a new /dev/pts number. An existing file at PATH
                   that is not a symbolic link is never replaced.
  --state FILE     keep the sensor's EEPROM, factory settings and MAC address in FILE
                   across runs; a restart is a power cycle (the working registers start
                   from the EEPROM). The file is written whenever the EEPROM, the factory
                   copy or the MAC address changes and at exit, always atomically. A
                   damaged file is reported, kept as FILE.damaged, and the emulator starts
                   with the default sensor.
  --log FILE       write one line per frame received and answer sent, with the time in
                   seconds since start:   0.125 RX W 64 50 52 4F 47 0D
                                          0.140 TX 06 0D
                   Lines starting with "--" say what the box made of a frame.
  --no-wire-delay  deliver bytes at once instead of at 4800 baud (2.08 ms per byte).
                   Answers still come no sooner than 15 ms after a write frame.
  --ack-delay MS   acknowledge or refuse a write frame MS milliseconds after its last
                   byte instead of 15 (0 to 60000, decimals allowed). The configurator
                   ignores whatever comes within 10 ms of its frame, so a box with less
                   than that, e.g. --ack-delay 2 --no-wire-delay, is never heard. The
                   EEPROM and factory commands still take their own time.
  --fault COMMAND  apply a command below at start (may be repeated).
  -h, --help       show this text.

The box and the sensor:
  After power-up the box ignores everything until it receives the wake-up frame
  57 40 50 52 4F 47 0D (write to 64 with the value 0x50524F47), which it acknowledges;
  a frame to 64 with any other value leaves it asleep. Reads then work at once; writes of
  registers, the MAC address, the EEPROM, factory and DAC commands are refused (NAK)
  until the security bit is set (write to 65 with "QZX!"). Each wake-up frame starts a
  new session and clears the security bit.
  Registers 0 to 41 are working registers in front of an EEPROM copy and a factory
  copy: 68 (value 0) stores the working registers in the EEPROM (300 ms), 66 "QZX!"
  stores them as factory settings (450 ms), 67 "QZX!" reloads the factory settings into
  the working registers (250 ms).
  Read-only: 71 identity (625131104), 73/74 magnet 1/2 position in um (sweeping slowly
  along the rod), 75 threshold peak, 76 threshold PWM, 77 input voltage (24 V),
  79 temperature in tenths of a degree C (235), 51 MAC low part. 50 (MAC high part)
  can also be written.
  72 drives DAC channel 1 or 2 (channel in bits 16-23, code in bits 0-15): one
  acknowledgement after 15 ms, a second one 160 ms after the frame.
  The default sensor: 1000 mm, factory number 23110457, output 1 4-20 mA driven by
  function 1 (0 to 1000 mm), output 2 0-10 V driven by function 2 (100 to 900 mm).
  Timing: a write is acknowledged 15 ms after its last byte (--ack-delay), a read answered
  after 3 ms;
  every byte takes its wire time at 4800 baud unless --no-wire-delay.
  The box is hardware of its own and answers on time whatever the computer does: where
  the system allows it (root, CAP_SYS_NICE or an rtprio limit), the emulator serves in
  the real-time scheduling class, above the configurator's link; else at niceness -10
  where allowed; else as it was started.

What the box answers to frames it cannot serve:
  Bytes that do not form a frame ("W" + 5 bytes + CR, "R" + address + CR), and a frame
  that stops for more than 50 ms, are dropped without an answer; the box resynchronises
  on the next frame. A complete frame it cannot serve is rejected with NAK, code, CR:
    01 refused by a "nak" fault          04 write before the security bit was set
    02 unknown address                   05 wrong code bytes or DAC channel
    03 read of a command / write of a read-only address

Commands (one per line on standard input while running, or with --fault at start;
each line from standard input is answered on standard output with "ok ..." or
"error: ..."). ADDRESS is 0 to 255, numbers may be decimal or 0x hexadecimal:
  silent           answer nothing at all, not even the wake-up frame
  awake            end "silent" and act as if woken (the security bit is unchanged)
  sleep            fall asleep: wait for the wake-up frame again
  power-cycle      box and sensor restart: asleep, working registers from the EEPROM
  nak ADDRESS      refuse every frame to ADDRESS (it has no effect)
  garbage ADDRESS  the frame takes effect, but the answer arrives as wrong bytes
  short ADDRESS    the frame takes effect, but the answer is cut off half way
  lose ADDRESS     the next frame to ADDRESS takes effect, but its answer is lost; once,
                   then the fault is gone. A frame that repeats one whose answer was
                   lost, garbled or cut short is logged as "-- retry: ..."
  clear [ADDRESS]  remove the faults and pinned values of ADDRESS, or of all addresses
  family NUMBER    answer NUMBER as the identity on 71 (another sensor family)
  set REG VALUE    put VALUE into working register REG (0 to 41), the MAC address (50,
                   51), the identity (71), or pin a measurement (73 to 77, 79) to VALUE
  unplug           the device disappears: the client's descriptor fails, the --link
                   path is removed
  replug           a new device appears (new /dev/pts path, printed after "ok replug"),
                   the --link path points to it again; the box is asleep, the sensor
                   keeps its working registers
  pull             the sensor is taken off the box: the box still answers the wake-up
                   and the security bit, every other frame goes unanswered
  insert NUMBER    another sensor is plugged in, powered up from an EEPROM of its own
                   that holds the default sensor with factory number NUMBER, a DAC
                   calibration a few codes off the default's and MAC low part NUMBER
  quit             stop, as on SIGTERM
)";
}

} // namespace klt::emu
