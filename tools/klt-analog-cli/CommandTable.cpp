/*
 * Holds the fixed tables of commands and options, and builds every usage line and help text from
 * them. The options sit in a constant array and the commands in a table built on first use; both
 * are searched by exact name, and the pointers and spans handed out point into them for the rest
 * of the run. UsageLine composes one line from a command's port need, arguments and options,
 * taking each option's value name from the option table. GeneralHelp and CommandHelp wrap usage
 * lines in summaries, details, option help and the shared port and exit-code texts, and
 * ReportUsageError prints an error with the matching usage line.
 */
#include "CommandLine.h"

#include <algorithm>
#include <array>
#include <cctype>

// The commands, their options and help texts: what the usage lines, --help and the man page
// show, and what the command line is checked against.
namespace klt::cli {
namespace {

// The size 19 must stay equal to the number of entries: fewer would leave value-initialized
// entries with empty names at the end, and more does not compile. The last three have no help text
// because GeneralHelp describes them in its own words, and no command lists them among its
// options, so CommandHelp never prints them.
const std::array<OptionEntry, 19> kOptions{{
    {"--json", "", "print JSON instead of a table; errors as one JSON object on the error output"},
    {"--comment", "TEXT", "comment stored with the parameters (at most 512 characters)"},
    {"--force", "", "save: replace FILE when it exists; load: load a damaged FILE all the same"},
    {"--store", "", "afterwards store the working registers in the sensor's EEPROM"},
    {"--verify", "",
     "load: afterwards read every register back and compare it with FILE; history: check the chains"},
    {"--with-identity", "",
     "include the factory number and the DAC calibration (registers 25, 6, 7, 18, 19)"},
    {"--no-backup", "", "do not save the sensor's present registers before writing"},
    {"--count", "N", "stop after N readings (default: until interrupted)"},
    {"--interval", "MS", "pause between readings in milliseconds (default 500)"},
    {"--history", "URL", "keep the history in this PostgreSQL database (postgresql://USER@HOST/DATABASE)"},
    {"--factory-number", "N", "only the records of the sensor with this factory number"},
    {"--since", "DATE", "only the records from this day (2026-05-17) or UTC time on"},
    {"--csv", "", "print CSV instead of a table"},
    {"--confirm", "", "station: program each sensor only once its port is confirmed on standard input"},
    {"--again", "", "station: program a sensor whose factory number already passed in this batch again"},
    {"--reports", "DIR", "station: write a report of each sensor into DIR"},
    {"--port", "PORT", ""},
    {"--verbose", "", ""},
    {"--help", "", ""},
}};

// Follows the command's help only for commands with needsPort set, but always ends the general
// help.
constexpr std::string_view kPortHelp =
    "PORT is a device path on Linux (/dev/ttyUSB0), COM1 to COM255 on Windows, or \"demo\" for the\n"
    "configurator's demonstration mode, in which the program's own memory stands in for the sensor.\n";

// Ends every help text, general or per command.
constexpr std::string_view kExitHelp =
    "Exit codes: 0 success; 1 a difference, a refusal by the sensor (of a read or a write),\n"
    "or a file that cannot be used; 2 a wrong command line; 3 no sensor answers.\n";

// Built once, on the first call, as a function-local static, so the span from Commands and the
// pointers from FindCommand stay valid until the program ends.
const std::vector<CommandEntry>& CommandTable() {
    // Fields in order: command, name, arguments as shown, minimum and maximum argument count (-1
    // for any), options, needsPort, summary, details. The order of the entries is the order
    // GeneralHelp lists them in. A summary starts in lower case and has no full stop, because
    // CommandHelp capitalizes it and adds one. Each listed option should have an entry in
    // kOptions; otherwise its usage line shows only the name and its help shows no text.
    static const std::vector<CommandEntry> table{
        {Command::Help, "help", "[COMMAND]", 0, 1, {}, false, "show the help of a command", ""},
        {Command::Ports,
         "ports",
         "[DEVICE...]",
         0,
         -1,
         {},
         false,
         "list the ports, as the configurator's port dialog does",
         "Lists \"Demo\" and every serial port that can be opened right now; a port that another\n"
         "program holds is left out. On Linux the USB adapters and on-board ports in /dev are\n"
         "probed, then the paths in the configurator's setting SerialDevices, then each DEVICE\n"
         "given here (for example the emulator's /dev/pts/N).\n"},
        {Command::Read,
         "read",
         "",
         0,
         0,
         {"--json"},
         true,
         "read every register: name, raw value and engineering value",
         "Wakes the programmer box, sets the security bit and reads the whole sensor: registers\n"
         "0 to 41, the identity and the measured values. Output values are shown in mV or uA as\n"
         "the output type of their DAC says; function points in mm.\n"},
        {Command::Save,
         "save",
         "FILE",
         1,
         1,
         {"--comment", "--force"},
         true,
         "save the sensor's registers to a parameter file",
         "Reads the sensor and writes its 42 registers with today's date and the comment to FILE\n"
         "(*.vqm). An existing FILE is kept unless --force is given; it is only replaced once\n"
         "the new file is complete.\n"},
        {Command::Load,
         "load",
         "FILE",
         1,
         1,
         {"--store", "--verify", "--force", "--with-identity", "--no-backup", "--history"},
         true,
         "write a parameter file into the sensor",
         "Writes the 42 registers of FILE into the sensor's working registers, in register\n"
         "order, stopping at the first one the sensor does not accept. With --store they are then\n"
         "stored in the EEPROM, so that they survive a power cycle; with --verify every register\n"
         "is read back and compared with FILE. A file whose layout is damaged (the value after\n"
         "the date is not 336, or the date is impossible) is refused unless --force is given.\n"
         "The sensor keeps its own factory number (register 25) and DAC calibration (6, 7, 18,\n"
         "19), and the file's output values are encoded for its DAC ranges, so that each output\n"
         "delivers the file's mV or uA; a file whose output type differs is refused. With\n"
         "--with-identity all 42 registers are written as the file holds them. Before writing,\n"
         "the sensor's present registers are saved as a parameter file in the user's data folder\n"
         "(Linux: ~/.local/share/VQM/Analog Programmer/Backups, Windows: %LOCALAPPDATA%\\VQM\\\n"
         "Analog Programmer\\Backups), named by factory number and UTC time, unless --no-backup.\n"},
        {Command::Verify,
         "verify",
         "FILE",
         1,
         1,
         {"--with-identity", "--json"},
         true,
         "compare the sensor with a parameter file",
         "Reads the sensor and lists every register that differs from FILE. Exit code 1 when\n"
         "any does. As load does, it compares with what FILE means for this sensor: its own\n"
         "factory number and calibration, the file's output values in its DAC ranges; with\n"
         "--with-identity with all 42 registers as the file holds them.\n"},
        {Command::Store,
         "store",
         "",
         0,
         0,
         {"--history"},
         true,
         "store the working registers in the sensor's EEPROM",
         "Sends the EEPROM command (68).\n"},
        {Command::Monitor,
         "monitor",
         "",
         0,
         0,
         {"--count", "--interval", "--json"},
         true,
         "print the magnet positions, one line per reading",
         "Reads the positions of magnet 1 and magnet 2 (in mm) until interrupted with Ctrl+C or\n"
         "until --count readings were made. Each line starts with the reading's UTC time\n"
         "(2026-05-17T14:03:59.123Z); positions have three decimals. A magnet the sensor does not\n"
         "report shows as n.a. (null with --json); three readings in a row without any answer end\n"
         "the command with exit code 3. With --json each reading is one JSON object on a line of\n"
         "its own: time, port, factoryNumber, magnet1 and magnet2 (numbers in mm).\n"},
        {Command::Decode,
         "decode",
         "FILE",
         1,
         1,
         {"--json"},
         false,
         "show what a parameter file holds, without a sensor",
         "Prints the header, the comment, the date of saving and the 42 registers of FILE with\n"
         "their names and engineering values.\n"},
        {Command::Set,
         "set",
         "NAME VALUE",
         2,
         2,
         {"--store", "--history"},
         true,
         "write one register, by its name, in engineering units",
         "NAME is a register name as \"read\" lists it (LengthReg, Function1StartReg, ...; upper\n"
         "and lower case alike) or its number. VALUE is in the unit \"read\" shows: mm for the\n"
         "function points, mV or uA for output values and the DAC range, us for the cycle time,\n"
         "the raw number for bit fields. Registers that depend on the one written follow it, as\n"
         "in the configurator: the function's gain after a point; all of an output's fractions\n"
         "after its start, end or DAC range. Output end values are set as Output1RangeEndReg\n"
         "and Output2RangeEndReg. The value is not stored in the EEPROM unless --store is given.\n"},
        {Command::History,
         "history",
         "",
         0,
         0,
         {"--factory-number", "--since", "--json", "--csv", "--verify", "--history"},
         false,
         "list what load, store and set (and the configurator) did to sensors",
         "Prints the records of the history, newest first: time (UTC), action, outcome, factory\n"
         "number, user and station, port, file and the message. load, store and set each leave\n"
         "one record with the 42 registers before and after (--json and --csv show them).\n"
         "The history is the file history.sqlite of this station, or the PostgreSQL database\n"
         "given with --history or in the configurator's setting HistoryDatabase; records that\n"
         "could not reach that server wait in the file and are sent first; how many wait, and\n"
         "how many the server refused (set aside in the file), is said on the error output.\n"
         "Every station chains its records by SHA-256: --verify checks every chain and names\n"
         "the first record of each that was changed, removed or inserted after it was written\n"
         "(exit code 1); exit code 0 when all of them hold.\n"
         "A password in --history is seen by every user in the process list: keep it in\n"
         "~/.pgpass (or PGPASSFILE) or PGPASSWORD instead.\n"},
        {Command::Station,
         "station",
         "FILE",
         1,
         1,
         {"--confirm", "--again", "--reports", "--count", "--json", "--history"},
         true,
         "program sensors with FILE on several boxes at once, one after another on each",
         "A production station: --port is given once for each programmer box. Each box runs on its\n"
         "own: a sensor put on it is read, written with FILE (keeping its own factory number and\n"
         "DAC calibration, as load does), stored in the EEPROM and read back; then the next one\n"
         "can go on. One line per sensor: port, factory number, PASS or FAIL, seconds, and why it\n"
         "failed; with --json one JSON object per line (port, factoryNumber, result, reason,\n"
         "seconds, batch). A sensor whose factory number passed in this batch is not written again\n"
         "(result SKIP) unless --again is given or it is confirmed. A sensor of another output type\n"
         "than FILE fails with nothing written; a box that vanishes is said on the error output and\n"
         "the others go on. A damaged FILE is refused before any box starts. With --confirm each\n"
         "sensor waits for a line on standard input: an empty line confirms every waiting sensor,\n"
         "a port's name that port's. Ctrl+C (or SIGTERM) ends every box after the frame on its\n"
         "line, and --count N after N sensors passed or failed; a summary follows. Every sensor is\n"
         "recorded in the history (action production, with the batch). Exit code 0 when no sensor\n"
         "failed, 1 otherwise.\n"},
    };
    return table;
}

} // namespace

// All 19 options, in the order of the array.
std::span<const OptionEntry> Options() {
    return kOptions;
}

// Linear search with an exact, case-sensitive match; the first entry with that name wins, and
// nullptr means the option is unknown.
const OptionEntry* FindOption(std::string_view name) {
    for (const OptionEntry& option : kOptions)
        if (option.name == name)
            return &option;
    return nullptr;
}

std::span<const CommandEntry> Commands() {
    return CommandTable();
}

// Exact, case-sensitive match against the table, so "Read" finds nothing and gives nullptr, as
// does any unknown name.
const CommandEntry* FindCommand(std::string_view name) {
    for (const CommandEntry& entry : CommandTable())
        if (entry.name == name)
            return &entry;
    return nullptr;
}
// For "save" this gives "usage: klt-analog-cli --port PORT save FILE [--comment TEXT] [--force]":
// needsPort adds the port, the arguments follow the name, and each option is bracketed with its
// value name, if it has one.
std::string UsageLine(const CommandEntry* entry) {
    std::string line = "usage: " + std::string(kProgramName);
    // Without a command, the line names the general form and points to --help.
    if (!entry)
        return line + " [--port PORT] COMMAND [ARGUMENTS] [OPTIONS]  (" + std::string(kProgramName) +
               " --help lists the commands)";
    // Only commands that need a port show it, so the lines for help, ports, decode and history
    // have no --port.
    if (entry->needsPort)
        line += " --port PORT";
    line += ' ';
    line += entry->name;
    // Read, store, monitor and history have no arguments; skipping them avoids a double space.
    if (!entry->arguments.empty()) {
        line += ' ';
        line += entry->arguments;
    }
    for (const std::string_view name : entry->options) {
        const OptionEntry* option = FindOption(name);
        line += " [";
        line += name;
        // A flag, or an option missing from kOptions, shows only its name in brackets.
        if (option && !option->value.empty()) {
            line += ' ';
            line += option->value;
        }
        line += ']';
    }
    return line;
}

ExitCode ReportUsageError(const std::string& error, const CommandEntry* entry, std::ostream& err) {
    // Prints "klt-analog-cli: ERROR" and then the usage line of the command, or the general one
    // when entry is null. Returning ExitUsage lets callers return the result directly.
    err << kProgramName << ": " << error << "\n" << UsageLine(entry) << "\n";
    return ExitUsage;
}

std::string GeneralHelp() {
    std::string text = UsageLine(nullptr) + "\n\n";
    text += "Programs and checks KLT analog position sensors through the VQM programmer box, and\n"
            "reads and writes the configurator's parameter files (*.vqm).\n\nCommands:\n";
    for (const CommandEntry& entry : CommandTable()) {
        // resize pads the name to 10 columns so the summaries line up; it would also cut a longer
        // name to 10 characters, so names must stay under 10 to keep a gap. The longest now, such
        // as "station", has 7.
        std::string name(entry.name);
        name.resize(10, ' ');
        text += "  " + name + std::string(entry.summary) + "\n";
    }
    // These lines are written out here rather than taken from kOptions, whose entries for them
    // have no help text.
    text += "\nOptions for every command:\n"
            "  --port PORT  the port the programmer box hangs on\n"
            "  --verbose    say on the error output each time an answer went astray and its frame\n"
            "               was sent once more\n"
            "  --help       the help of the command\n"
            "  --version    the program's version\n\n";
    text += kPortHelp;
    text += kExitHelp;
    return text;
}

// Appended piece by piece: mingw's GCC 12 at -O3 takes "\n" + std::string(...) here for an
// overlapping copy (-Wrestrict), and the Windows build treats warnings as errors.
std::string CommandHelp(const CommandEntry& entry) {
    std::string text = UsageLine(&entry) + "\n\n";
    // Turns "read every register: ..." into "Read every register: ...". The cast to unsigned char
    // keeps std::toupper from receiving a negative value for bytes above 127.
    std::string summary(entry.summary);
    if (!summary.empty())
        summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    text += summary + ".\n";
    if (!entry.details.empty()) {
        text += '\n';
        text += entry.details;
    }
    if (!entry.options.empty()) {
        text += "\nOptions:\n";
        for (const std::string_view name : entry.options) {
            const OptionEntry* option = FindOption(name);
            // "--comment TEXT" has 14 characters and is padded to 16, while "--factory-number N"
            // has 18 and grows to 19, one space before its help.
            std::string shown(name);
            if (option && !option->value.empty())
                (shown += ' ') += option->value;
            // A long option keeps its value and one space before its help.
            shown.resize(std::max<std::size_t>(16, shown.size() + 1), ' ');
            text += "  ";
            text += shown;
            // An option missing from kOptions prints its name and no help.
            if (option)
                text += option->help;
            text += '\n';
        }
    }
    // Only commands that open a port explain PORT.
    if (entry.needsPort) {
        text += '\n';
        text += kPortHelp;
    }
    // Every command's help ends with the exit codes after a blank line.
    text += '\n';
    text += kExitHelp;
    return text;
}

} // namespace klt::cli
