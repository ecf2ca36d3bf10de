#include "Commands.h"
#include "FileAccess.h"
#include "History.h"
#include "Listing.h"
#include "SensorLink.h"

#include "model/RegisterMap.h"

#include <algorithm>
#include <filesystem>

namespace klt::cli {
namespace {

ParameterImageCells CellsOf(const ParameterFileContents& contents) {
    ParameterImageCells cells{};
    for (int reg = 0; reg < kRegisterCount; ++reg)
        cells[static_cast<std::size_t>(reg)] = {contents.registers[static_cast<std::size_t>(reg)], true};
    return cells;
}

// Reads the sensor and compares registers 0 to 41 with the file.
ExitCode CompareWithFile(SensorLink& link, const ParameterFileContents& contents, const std::string& name,
                         std::ostream& out, std::ostream& err) {
    if (const ExitCode read = link.ReadAll(err); read != ExitSuccess)
        return read;
    const ParameterImageCells fileCells = CellsOf(contents);
    const std::vector<int> differing = DifferingRegisters(link.Com().ParameterImage, fileCells);
    if (differing.empty()) {
        out << "The sensor on " << link.Name() << " holds all " << kRegisterCount << " registers of " << name
            << ".\n";
        return ExitSuccess;
    }
    out << differing.size() << (differing.size() == 1 ? " register" : " registers") << " of the sensor on "
        << link.Name() << " differ from " << name << ":\n";
    PrintDifferences(out, differing, link.Com().ParameterImage, fileCells);
    return ExitRefused;
}

std::string CommentProblem(const StoredComment& comment) {
    switch (comment.problem) {
    case SaveProblem::CommentNotInCodePage:
        if (comment.refusal && comment.refusal->reason == Cp1252Refusal::Reason::NotInCodePage)
            return "the comment cannot be stored: \"" + comment.refusal->character + "\" (character " +
                   std::to_string(comment.refusal->characterIndex + 1) +
                   ") does not exist in the code page of parameter files";
        return "the comment is no valid UTF-8 text";
    case SaveProblem::CommentTooLong:
        return "the comment takes " + std::to_string(comment.bytes.size()) + " characters; at most " +
               std::to_string(kMaxCommentBytes) + " fit (a line break counts two)";
    default:
        return {};
    }
}

} // namespace

ExitCode RunSave(const Invocation& invocation, std::ostream& out, std::ostream& err) {
    const auto port = PortOf(invocation, err);
    if (!port)
        return ExitUsage;
    const std::string& name = invocation.arguments.front();
    const std::string comment = invocation.Value("--comment");
    // Everything that can be judged without the sensor is judged first.
    const StoredComment stored = EncodeComment(comment);
    if (stored.problem != SaveProblem::None)
        return ReportUsageError(CommentProblem(stored), invocation.entry, err);
    std::error_code error;
    if (!invocation.Has("--force") && std::filesystem::exists(PathFromUtf8(name), error)) {
        err << kProgramName << ": " << name << " exists; give --force to replace it\n";
        return ExitRefused;
    }
    SensorLink link(*port);
    if (const ExitCode connected = link.Connect(err); connected != ExitSuccess)
        return connected;
    if (const ExitCode read = link.ReadAll(err); read != ExitSuccess)
        return read;
    FileRegisters registers{};
    for (int reg = 0; reg < kRegisterCount; ++reg)
        registers[static_cast<std::size_t>(reg)] =
            link.Com().ParameterImage[static_cast<std::size_t>(reg)].value;
    const ParameterFileBytes built = BuildParameterFile(comment, Today(), registers);
    std::string reason = "the computer's date is no calendar day";
    if (built.problem != SaveProblem::None || !ReplaceFile(name, built.bytes, reason)) {
        err << kProgramName << ": " << name << ": " << reason << "\n";
        return ExitRefused;
    }
    out << "Saved the " << kRegisterCount << " registers of the sensor on " << link.Name() << " to " << name
        << ".\n";
    return ExitSuccess;
}

ExitCode RunLoad(const Invocation& invocation, std::ostream& out, std::ostream& err) {
    const auto port = PortOf(invocation, err);
    if (!port)
        return ExitUsage;
    const std::string& name = invocation.arguments.front();
    const auto contents = OpenFileOrSay(name, err);
    if (!contents)
        return ExitRefused;
    if (const std::string damage = LayoutDamage(*contents); !damage.empty()) {
        if (!invocation.Has("--force")) {
            err << kProgramName << ": " << name << ": the file is damaged: " << damage
                << "; nothing was written (--force loads it all the same)\n";
            return ExitRefused;
        }
        err << kProgramName << ": " << name << ": the file is damaged: " << damage
            << "; loading it all the same (--force)\n";
    }
    SensorLink link(*port);
    if (const ExitCode connected = link.Connect(err); connected != ExitSuccess)
        return connected;
    ActionTrace* trace = CurrentTrace();
    if (trace) {
        trace->Reached(link);
        trace->filePath = name;
        // The file's comment, without the header every file of this program starts with.
        trace->comment = contents->text.starts_with(kParameterFileHeader)
                             ? contents->text.substr(kParameterFileHeader.size())
                             : contents->text;
        // A register the sensor will not give leaves the record without "before"; the load
        // itself is not the history's to stop.
        ReadBefore(link, *trace);
    }
    // Every cell starts not valid, so the first one still not valid after the download is the
    // register the sensor did not take.
    auto& image = link.Com().ParameterImage;
    for (int reg = 0; reg < kRegisterCount; ++reg)
        image[static_cast<std::size_t>(reg)] = {contents->registers[static_cast<std::size_t>(reg)], false};
    const bool written = link.Com().WriteAll();
    int refused = 0;
    while (refused < kRegisterCount && image[static_cast<std::size_t>(refused)].valid)
        ++refused;
    if (trace && trace->before) {
        // The sensor holds the file's values up to the register it refused, its own after it.
        ParameterImageCells after = *trace->before;
        for (int reg = 0; reg < refused; ++reg)
            after[static_cast<std::size_t>(reg)] = {contents->registers[static_cast<std::size_t>(reg)], true};
        trace->after = after;
    }
    if (!written) {
        refused = std::min(refused, kRegisterCount - 1);
        err << kProgramName << ": " << link.SensorText() << " did not accept register " << refused << " ("
            << FindCell(refused)->name << ") of " << name
            << "; the registers before it hold the file's values, "
            << "the others their old ones, and nothing was stored\n";
        return ExitRefused;
    }
    out << "Wrote the " << kRegisterCount << " registers of " << name << " into the sensor on " << link.Name()
        << ".\n";
    if (invocation.Has("--store")) {
        if (const ExitCode stored = link.StoreInEeprom(out, err); stored != ExitSuccess)
            return stored;
    }
    if (invocation.Has("--verify")) {
        const ExitCode compared = CompareWithFile(link, *contents, name, out, err);
        if (trace && link.Com().ParameterImage[kRegisterCount - 1].valid)
            trace->after = link.Com().ParameterImage;
        return compared;
    }
    return ExitSuccess;
}

ExitCode RunVerify(const Invocation& invocation, std::ostream& out, std::ostream& err) {
    const auto port = PortOf(invocation, err);
    if (!port)
        return ExitUsage;
    const std::string& name = invocation.arguments.front();
    const auto contents = OpenFileOrSay(name, err);
    if (!contents)
        return ExitRefused;
    SensorLink link(*port);
    if (const ExitCode connected = link.Connect(err); connected != ExitSuccess)
        return connected;
    return CompareWithFile(link, *contents, name, out, err);
}

ExitCode RunStore(const Invocation& invocation, std::ostream& out, std::ostream& err) {
    const auto port = PortOf(invocation, err);
    if (!port)
        return ExitUsage;
    SensorLink link(*port);
    if (const ExitCode connected = link.Connect(err); connected != ExitSuccess)
        return connected;
    // What is stored is what the working registers hold; the EEPROM's old content cannot be
    // read, so before and after are both that.
    if (ActionTrace* trace = CurrentTrace()) {
        trace->Reached(link);
        if (ReadBefore(link, *trace))
            trace->after = trace->before;
    }
    return link.StoreInEeprom(out, err);
}

} // namespace klt::cli
