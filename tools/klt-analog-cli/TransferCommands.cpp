#include "Commands.h"
#include "FileAccess.h"
#include "IdentityCheck.h"
#include "Listing.h"
#include "SensorLink.h"

#include "connection/WriteReports.h"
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

// Reads the sensor and compares registers 0 to 41 with the file, once the sensor has shown
// that it is still the one the command began with.
ExitCode CompareWithFile(SensorLink& link, const ParameterFileContents& contents, const std::string& name,
                         IdentityWatch& watch, std::ostream& out, std::ostream& err) {
    if (const ExitCode read = link.ReadAll(err); read != ExitSuccess)
        return read;
    if (const ExitCode same = watch.End(err, "the comparison would mix two sensors and is not shown",
                                        &link.Com().ParameterImage);
        same != ExitSuccess)
        return same;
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
    IdentityWatch watch(link, "save");
    if (const ExitCode known = watch.Begin(err); known != ExitSuccess)
        return known;
    if (const ExitCode read = link.ReadAll(err); read != ExitSuccess)
        return read;
    // The file is written only once the registers are known to be one sensor's.
    if (const ExitCode same = watch.End(err, "no file was written", &link.Com().ParameterImage);
        same != ExitSuccess)
        return same;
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
    IdentityWatch watch(link, "load");
    if (const ExitCode known = watch.Begin(err); known != ExitSuccess)
        return known;
    // Every cell starts not valid, so the first one still not valid after the download is the
    // register whose write was not confirmed.
    auto& image = link.Com().ParameterImage;
    for (int reg = 0; reg < kRegisterCount; ++reg)
        image[static_cast<std::size_t>(reg)] = {contents->registers[static_cast<std::size_t>(reg)], false};
    const bool written = link.Com().WriteAll();
    const TAnalogCom::Outcome lastAnswer = link.Com().LastWriteOutcome();
    int stopped = 0;
    for (; stopped < kRegisterCount && image[static_cast<std::size_t>(stopped)].valid; ++stopped)
        watch.Written(static_cast<std::uint8_t>(stopped), image[static_cast<std::size_t>(stopped)].value);
    if (!written) {
        stopped = std::min(stopped, kRegisterCount - 1);
        watch.MaybeWritten(static_cast<std::uint8_t>(stopped),
                           image[static_cast<std::size_t>(stopped)].value);
        err << kProgramName << ": " << link.SensorText() << ": the download of " << name
            << " stopped at register " << stopped << ". "
            << report::DownloadStopped(stopped, lastAnswer, kRegisterCount) << "\n";
        // That account holds for the sensor the download began with; a swap since is told after it.
        const ExitCode same = watch.End(err, "registers of " + name + " may have gone into either sensor");
        return same == ExitNoSensor ? ExitNoSensor : ExitRefused;
    }
    out << "Wrote the " << kRegisterCount << " registers of " << name << " into the sensor on " << link.Name()
        << ".\n";
    if (invocation.Has("--store")) {
        // The store makes a mix of two sensors permanent: it goes only to the sensor the
        // download began with.
        if (const ExitCode same = watch.End(err, "nothing was stored"); same != ExitSuccess)
            return same;
        if (const ExitCode stored = link.StoreInEeprom(out, err); stored != ExitSuccess)
            return stored;
    }
    if (invocation.Has("--verify"))
        return CompareWithFile(link, *contents, name, watch, out, err);
    return watch.End(err, "registers of " + name + " may have gone into either sensor");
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
    IdentityWatch watch(link, "verify");
    if (const ExitCode known = watch.Begin(err); known != ExitSuccess)
        return known;
    return CompareWithFile(link, *contents, name, watch, out, err);
}

ExitCode RunStore(const Invocation& invocation, std::ostream& out, std::ostream& err) {
    const auto port = PortOf(invocation, err);
    if (!port)
        return ExitUsage;
    SensorLink link(*port);
    if (const ExitCode connected = link.Connect(err); connected != ExitSuccess)
        return connected;
    return link.StoreInEeprom(out, err);
}

} // namespace klt::cli
