/*
 * Runs one whole command line: the arguments are parsed, the shared sensor context is reset, and
 * the parsed result is handed to the matching command. Usage errors, --help and a lone --version
 * are handled before any command runs. Next, every command except help, load, store, set and
 * history closes history records left open by a killed run; load, store and set run through
 * RunRecorded, which records them itself. With --json, the error output is collected and written
 * afterwards as one report that carries the exit code.
 */
#include "Commands.h"
#include "History.h"
#include "OutputStreams.h"

#include "Version.h"

namespace klt::cli {
namespace {

// With no argument this prints the general help; with a command name, that command's help. An
// unknown name is a usage error reported with the general usage line.
ExitCode RunHelp(const Invocation& invocation, std::ostream& out, std::ostream& err) {
    if (invocation.arguments.empty()) {
        out << GeneralHelp();
        return ExitSuccess;
    }
    const CommandEntry* entry = FindCommand(invocation.arguments.front());
    if (!entry)
        return ReportUsageError("unknown command \"" + invocation.arguments.front() + "\"", nullptr, err);
    out << CommandHelp(*entry);
    return ExitSuccess;
}

int RunParsed(const ParsedCommandLine& parsed, std::ostream& out, std::ostream& err) {
    const Invocation& invocation = parsed.invocation;
    // A wrong command line is reported before --help or --version is looked at.
    if (!parsed.error.empty())
        return ReportUsageError(parsed.error, invocation.entry, err);
    if (invocation.help) {
        out << (invocation.entry ? CommandHelp(*invocation.entry) : GeneralHelp());
        return ExitSuccess;
    }
    // --version prints the version only without a command; with one, it is passed on to the
    // command. From here on a parse that set no error, no help and no lone version is taken to
    // carry an entry.
    if (invocation.version && !invocation.entry) {
        out << kProgramName << " " << KLT_FILE_VERSION << "\n";
        return ExitSuccess;
    }
    // Whatever command comes next closes what a killed one left open, so that no change to a
    // sensor stays unrecorded for long; the commands that record do it themselves.
    if (invocation.entry->command != Command::Help && invocation.entry->command != Command::Load &&
        invocation.entry->command != Command::Store && invocation.entry->command != Command::Set &&
        invocation.entry->command != Command::History)
        CloseLeftOpenRecords(invocation, err);
    switch (invocation.entry->command) {
    case Command::Help:
        return RunHelp(invocation, out, err);
    case Command::Ports:
        return RunPorts(invocation, out, err);
    case Command::Decode:
        return RunDecode(invocation, out, err);
    case Command::Save:
        return RunSave(invocation, out, err);
    case Command::Load:
        return RunRecorded(invocation, out, err, RunLoad);
    case Command::Verify:
        return RunVerify(invocation, out, err);
    case Command::Store:
        return RunRecorded(invocation, out, err, RunStore);
    case Command::Read:
        return RunRead(invocation, out, err);
    case Command::Set:
        return RunRecorded(invocation, out, err, RunSet);
    case Command::Monitor:
        return RunMonitor(invocation, out, err);
    case Command::History:
        return RunHistory(invocation, out, err);
    case Command::Station:
        return RunStation(invocation, out, err);
    }
    // Reached only for a Command value not handled in the switch.
    return ExitUsage;
}

} // namespace

int Run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    // Resets the per-command sensor context to its default value before any command runs.
    CurrentSensorContext() = {};
    // Checks the raw arguments rather than the parse, so a command line that failed to parse still
    // gets its error as JSON.
    if (!WantsJson(arguments))
        return RunParsed(parsed, out, err);
    JsonErrorCollector collected;
    std::ostream held(&collected);
    const int code = RunParsed(parsed, out, held);
    // Flushing the results first puts them before the error report, which needs the exit code and
    // so can only be written at the end.
    out.flush();
    err << ErrorReport(collected.Lines(), code, parsed.invocation) << std::flush;
    return code;
}

} // namespace klt::cli
