#include "CellValues.h"
#include "Commands.h"
#include "FileAccess.h"
#include "Listing.h"
#include "StationSettings.h"

#include "link/SerialCom.h"
#include "link/SerialPorts.h"
#include "model/RegisterMap.h"

#include <string_view>

namespace klt::cli {
namespace {

// The fixed header and the comment: everything up to the first empty line is the header, the
// way every writer of these files has laid them out.
std::pair<std::string, std::string> SplitText(const std::string& text) {
    const std::size_t end = text.find("\n\n");
    if (end == std::string::npos)
        return {text, {}};
    return {text.substr(0, end + 2), text.substr(end + 2)};
}

void PrintIndentedLines(std::ostream& out, std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        out << "  " << TerminalSafe(line) << '\n';
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

} // namespace

ExitCode RunPorts(const Invocation& invocation, std::ostream& out, std::ostream&) {
    // As the configurator's list: the devices found, then those the settings name (a virtual
    // port, for example), then any given here; each probed once.
    std::vector<std::string> candidates = candidateSerialDevices();
    const std::vector<std::string> configured = SettingsSerialDevices();
    candidates.insert(candidates.end(), configured.begin(), configured.end());
    candidates.insert(candidates.end(), invocation.arguments.begin(), invocation.arguments.end());
    TSerialCom probe;
    for (const PortChoice& choice : AvailablePorts(probe, candidates))
        out << choice.text << '\n';
    return ExitSuccess;
}

ExitCode RunDecode(const Invocation& invocation, std::ostream& out, std::ostream& err) {
    const std::string& name = invocation.arguments.front();
    const auto contents = OpenFileOrSay(name, err);
    if (!contents)
        return ExitRefused;
    // Shown all the same: looking at a damaged file is how one finds out what went wrong.
    if (const std::string damage = LayoutDamage(*contents); !damage.empty())
        err << kProgramName << ": " << name << ": the file is damaged: " << damage << "\n";

    ParameterImageCells cells{};
    for (int reg = 0; reg < kRegisterCount; ++reg)
        cells[static_cast<std::size_t>(reg)] = {contents->registers[static_cast<std::size_t>(reg)], true};
    const auto [header, comment] = SplitText(contents->text);
    const std::string date = FormatSaveDate(contents->date);

    if (invocation.Has("--json")) {
        out << JsonText(Json{{"file", name},
                             {"header", header},
                             {"comment", comment},
                             {"date", date},
                             {"registers", RegisterJson(cells, 0, kRegisterCount)}});
        return ExitSuccess;
    }
    out << "File: " << name << "\nDate of saving: " << date << "\nHeader:\n";
    PrintIndentedLines(out, header.substr(0, header.find_last_not_of('\n') + 1));
    out << "Comment:\n";
    if (comment.empty())
        out << "  (none)\n";
    PrintIndentedLines(out, comment);
    out << "Registers:\n";
    PrintRegisterTable(out, cells, kRegisterCount);
    return ExitSuccess;
}

} // namespace klt::cli
