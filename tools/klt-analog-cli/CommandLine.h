#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the user asked for on the command line, checked against the table of commands before
// anything touches a port or a file.
namespace klt::cli {

inline constexpr std::string_view kProgramName = "klt-analog-cli";

// The exit codes scripts rely on.
enum ExitCode : int {
    ExitSuccess = 0,
    ExitRefused = 1,  // a difference, a refusal by the sensor, a file that cannot be used
    ExitUsage = 2,    // the command line itself is wrong
    ExitNoSensor = 3, // no port, no box or no sensor of the family answers
};

enum class Command { Help, Ports, Read, Save, Load, Verify, Store, Monitor, Decode, Set, History, Station };

struct CommandEntry {
    Command command;
    std::string_view name;
    std::string_view arguments; // as the usage line shows them
    int minArguments;
    int maxArguments; // -1: any number
    std::vector<std::string_view> options;
    bool needsPort;
    std::string_view summary;
    std::string_view details;
};

std::span<const CommandEntry> Commands();
const CommandEntry* FindCommand(std::string_view name);

// The options of all commands, and those every command takes (--port, --verbose, --help).
struct OptionEntry {
    std::string_view name;
    std::string_view value; // as the usage line names it; empty for a flag
    std::string_view help;
};

std::span<const OptionEntry> Options();
const OptionEntry* FindOption(std::string_view name);

struct Invocation {
    const CommandEntry* entry = nullptr;
    std::optional<std::string> port;
    // Every --port given: the station takes several, each other command one.
    std::vector<std::string> ports;
    std::vector<std::string> arguments;
    std::map<std::string, std::string, std::less<>> options; // flag options map to ""
    bool help = false;
    bool version = false;
    bool verbose = false; // --verbose, taken by every command

    bool Has(std::string_view option) const { return options.find(option) != options.end(); }
    std::string Value(std::string_view option) const;
};

struct ParsedCommandLine {
    Invocation invocation;
    std::string error; // set when the command line is wrong; the usage line goes with it
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// "usage: klt-analog-cli ..." for one command, or the general one for none.
std::string UsageLine(const CommandEntry* entry);
std::string GeneralHelp();
// The error and the usage line on err; gives ExitUsage.
ExitCode ReportUsageError(const std::string& error, const CommandEntry* entry, std::ostream& err);
std::string CommandHelp(const CommandEntry& entry);

// The text between double quotes, for messages that name what the user typed.
std::string Quoted(std::string_view text);

// A whole number within [low, high] for an option such as --count.
std::optional<long> ParseCount(std::string_view text, long low, long high);

} // namespace klt::cli
