/*
 * Carries out the save, load, verify and store commands on the sensor behind --port. Each connects
 * a SensorLink first; save, load and verify then begin an IdentityWatch and end or check it before
 * a file is written, a comparison is shown or a store follows, so a sensor swapped midway is
 * reported. Load is the long path: check the file, read the sensor, let MeantFor decide the values
 * for this sensor, write a backup, download through the connection the window uses, then
 * optionally store and compare through CompareWithFile, which verify shares. Load and store fill
 * the current ActionTrace, when there is one, with before and after images.
 */
#include "Backup.h"
#include "CellValues.h"
#include "Commands.h"
#include "FileAccess.h"
#include "History.h"
#include "IdentityCheck.h"
#include "Interruption.h"
#include "Listing.h"
#include "SensorLink.h"

#include "connection/WriteReports.h"
#include "model/KeptIdentity.h"
#include "model/RegisterMap.h"
#include "model/RegisterMapBitFields.h"

#include <algorithm>
#include <filesystem>

namespace klt::cli {
namespace {

// Takes each register's value whatever its valid flag, in register order.
RegisterValues ImageRegisters(const ParameterImageCells& image) {
    RegisterValues values{};
    for (int reg = 0; reg < kRegisterCount; ++reg)
        values[static_cast<std::size_t>(reg)] = image[static_cast<std::size_t>(reg)].value;
    return values;
}

// What the file means for this sensor: with identity kept, the values load would write.
// nullopt after saying on err why the file's values cannot go into this sensor so.
std::optional<RegisterValues> MeantFor(const SensorLink& link, const RegisterValues& sensor,
                                       const ParameterFileContents& contents, const std::string& name,
                                       bool withIdentity, std::ostream& err) {
    // With --with-identity the file is written as it stands, calibration and factory number
    // included.
    if (withIdentity)
        return contents.registers;
    const KeptIdentityDownload kept = KeepIdentity(sensor, contents.registers);
    // Every channel whose output type differs is named before the decision, so one run lists all
    // of them.
    for (Channel channel : kept.outputTypeDiffers) {
        const auto type = [channel](const RegisterValues& values) {
            // An output type without text is shown as "none".
            const std::string_view text = OutputTypeText(OutputTypeIndex(values[SensorSetupReg], channel));
            return text.empty() ? std::string("none") : std::string(text);
        };
        err << kProgramName << ": " << name << ": output " << static_cast<int>(channel) << " is "
            << type(contents.registers) << " in the file but " << type(sensor) << " in " << link.SensorText()
            << "; its calibration cannot deliver the file's values (--with-identity loads the file's "
            << "calibration and factory number as well)\n";
    }
    // Registers KeepIdentity held at the DAC range's end only bring a warning; the load goes on
    // with the held values.
    if (!kept.Possible())
        return std::nullopt;
    for (int reg : kept.limited)
        err << kProgramName << ": " << name << ": register " << reg << " (" << FindCell(reg)->name
            << ") lies beyond the DAC range of " << link.SensorText() << " and is held at its end\n";
    return kept.registers;
}

// Marks every register valid, so the file side of a comparison never shows as unknown.
ParameterImageCells CellsOf(const RegisterValues& values) {
    ParameterImageCells cells{};
    for (int reg = 0; reg < kRegisterCount; ++reg)
        cells[static_cast<std::size_t>(reg)] = {values[static_cast<std::size_t>(reg)], true};
    return cells;
}

// Reads the sensor and compares registers 0 to 41 with what the file means for it, once the
// sensor has shown that it is still the one the command began with.
ExitCode CompareWithFile(SensorLink& link, const ParameterFileContents& contents, const std::string& name,
                         IdentityWatch& watch, bool withIdentity, bool json, std::ostream& out,
                         std::ostream& err) {
    // A fresh read first; watch.End then checks this image against the sensor the command began
    // with before anything is shown.
    if (const ExitCode read = link.ReadAll(err); read != ExitSuccess)
        return read;
    if (const ExitCode same =
            watch.End(err, "the comparison would mix two sensors and is not shown", &link.Image());
        same != ExitSuccess)
        return same;
    const ParameterImageCells& image = link.Image();
    // The file is judged against the sensor's present values, so without --with-identity the
    // sensor's own factory number and calibration do not show up as differences.
    const auto meant = MeantFor(link, ImageRegisters(image), contents, name, withIdentity, err);
    if (!meant)
        return ExitRefused;
    const ParameterImageCells fileCells = CellsOf(*meant);
    const std::vector<int> differing = DifferingRegisters(image, fileCells);
    // JSON gives both raw numbers and the shown text of each side, with the unit of the sensor's
    // cell.
    if (json) {
        Json differences = Json::array();
        for (const int reg : differing)
            differences.push_back({{"number", reg},
                                   {"name", FindCell(reg)->name},
                                   {"sensor", image[static_cast<std::size_t>(reg)].value},
                                   {"file", fileCells[static_cast<std::size_t>(reg)].value},
                                   {"sensorValue", JsonValue(ShowCell(image, reg).text)},
                                   {"fileValue", JsonValue(ShowCell(fileCells, reg).text)},
                                   {"unit", ShowCell(image, reg).unit}});
        out << JsonText(Json{{"port", link.Name()},
                             {"factoryNumber", image[FactoryNumberReg].value},
                             {"file", name},
                             {"withIdentity", withIdentity},
                             {"equal", differing.empty()},
                             {"differences", differences}});
        // Differences give ExitRefused in both outputs, so the exit code alone tells equal from
        // unequal.
        return differing.empty() ? ExitSuccess : ExitRefused;
    }
    if (differing.empty()) {
        out << "The sensor " << image[FactoryNumberReg].value << " on " << link.Name() << " holds all "
            << kRegisterCount << " registers of " << name
            << (withIdentity ? "" : " (its own factory number and calibration kept)") << ".\n";
        return ExitSuccess;
    }
    out << differing.size() << (differing.size() == 1 ? " register" : " registers") << " of "
        << link.SensorText() << " differ from " << name << ":\n";
    PrintDifferences(out, differing, image, fileCells);
    return ExitRefused;
}

// Turns a comment problem into the usage message; characterIndex is zero-based, so the first
// character is named "character 1". A NotInCodePage problem without a code-page refusal means the
// text was not valid UTF-8.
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
    // Other problems give no text here.
    default:
        return {};
    }
}

} // namespace

// Reads all registers of the sensor and writes them, with the comment and today's date, as a
// parameter file; a bad comment or an existing file is refused before the port opens.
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
    // With the error_code overload a path that cannot be checked counts as absent, and the save
    // goes on.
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
    if (const ExitCode same = watch.End(err, "no file was written", &link.Image()); same != ExitSuccess)
        return same;
    FileRegisters registers{};
    for (int reg = 0; reg < kRegisterCount; ++reg)
        registers[static_cast<std::size_t>(reg)] = link.Image()[static_cast<std::size_t>(reg)].value;
    const ParameterFileBytes built = BuildParameterFile(comment, Today(), registers);
    // This preset text is shown when building the file fails; ReplaceFile is handed the same
    // string for its own reason.
    std::string reason = "the computer's date is no calendar day";
    if (built.problem != SaveProblem::None || !ReplaceFile(name, built.bytes, reason)) {
        err << kProgramName << ": " << name << ": " << reason << "\n";
        return ExitRefused;
    }
    out << "Saved the " << kRegisterCount << " registers of " << link.SensorText() << " to " << name << ".\n";
    return ExitSuccess;
}

// Loads a parameter file: checks it, reads the sensor, backs up its present registers, downloads
// what the file means for this sensor, then with --store makes it permanent and with --verify
// reads it back and compares.
ExitCode RunLoad(const Invocation& invocation, std::ostream& out, std::ostream& err) {
    const auto port = PortOf(invocation, err);
    if (!port)
        return ExitUsage;
    const std::string& name = invocation.arguments.front();
    const auto contents = OpenFileOrSay(name, err);
    if (!contents)
        return ExitRefused;
    // A damaged layout stops the load unless --force is given; with it the damage is still said.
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
    // Without a current trace nothing of the load is recorded.
    ActionTrace* trace = CurrentTrace();
    if (trace) {
        trace->Reached(link);
        trace->filePath = name;
        // The file's comment, without the header every file of this program starts with.
        trace->comment = contents->text.starts_with(kParameterFileHeader)
                             ? contents->text.substr(kParameterFileHeader.size())
                             : contents->text;
    }
    // What the sensor holds now decides what it keeps, goes into the backup and is the
    // history's "before"; a whole file written without a backup or a record needs none of it.
    const bool withIdentity = invocation.Has("--with-identity");
    const bool backUp = !invocation.Has("--no-backup");
    // Only --with-identity together with --no-backup skips this read; former below may then be no
    // fresh read, and MeantFor returns the file's registers without using it.
    if (!withIdentity || backUp) {
        if (const ExitCode read = link.ReadAll(err); read != ExitSuccess)
            return read;
        // The backup and the kept identity must both be this one sensor's.
        if (const ExitCode same = watch.CheckRead(err, "nothing was written", link.Image());
            same != ExitSuccess)
            return same;
        if (trace)
            trace->before = link.Image();
    } else if (trace) {
        // A register the sensor will not give leaves the record without "before"; the load
        // itself is not the history's to stop.
        ReadBefore(link, *trace, err);
    }
    // former is what the backup holds and what KeepIdentity keeps the sensor's own values from.
    const RegisterValues former = ImageRegisters(link.Image());
    const auto registers = MeantFor(link, former, *contents, name, withIdentity, err);
    if (!registers) {
        err << kProgramName << ": nothing was written into " << link.SensorText() << "\n";
        return ExitRefused;
    }
    if (backUp) {
        std::string reason;
        // The backup is named with the factory number the sensor held, not the file's.
        const auto backup = WriteBackup(former, former[FactoryNumberReg], name, reason);
        if (!backup) {
            err << kProgramName << ": the backup of " << link.SensorText()
                << " could not be written: " << reason
                << "; nothing was written (--no-backup loads without one)\n";
            return ExitRefused;
        }
        out << "Saved the present registers of " << link.SensorText() << " to " << Utf8Path(*backup) << ".\n";
    }
    // The last point at which a stop leaves the sensor untouched.
    if (!BeforeFirstChange()) {
        err << kProgramName << ": stopped before anything was written into " << link.SensorText() << "\n";
        return ExitRefused;
    }
    // The download the window makes: written in order, up to the first register the sensor does
    // not confirm (or the one on the wire when Ctrl+C came).
    const bool written = link.Core().Download(*registers);
    int stopped = kRegisterCount;
    TAnalogCom::Outcome lastAnswer = TAnalogCom::Outcome::Answered;
    // Without a recorded stop, a failed download keeps stopped at kRegisterCount; the clamp
    // further down brings that to the last register.
    if (const auto& stop = link.Core().State().LastStoppedWrite; !written && stop) {
        // confirmed counts the registers the sensor took: 17 means registers 0 to 16 hold the
        // file's values.
        stopped = static_cast<int>(stop->confirmed);
        lastAnswer = stop->outcome;
    }
    // Only confirmed registers are told as written; the one on the wire is told apart below as
    // maybe written.
    for (int reg = 0; reg < stopped; ++reg)
        watch.Written(static_cast<std::uint8_t>(reg), (*registers)[static_cast<std::size_t>(reg)]);
    if (trace && trace->before) {
        // The sensor holds the written values up to the register that stopped the download,
        // its own after it.
        ParameterImageCells after = *trace->before;
        // With stopped at 17, cells 0 to 16 take the file's values and the rest keep their before
        // values.
        for (int reg = 0; reg < stopped; ++reg)
            after[static_cast<std::size_t>(reg)] = {(*registers)[static_cast<std::size_t>(reg)], true};
        trace->after = after;
    }
    // A Ctrl+C stop while the sensor still answered falls between registers; it is reported
    // without ending the watch.
    if (!written && StopRequested() && lastAnswer == TAnalogCom::Outcome::Answered) {
        err << kProgramName << ": " << link.SensorText() << ": the download of " << name
            << " was stopped after register " << stopped - 1 << ": registers 0 to " << stopped - 1
            << " hold the file's values, the others their old ones; nothing was stored\n";
        return ExitRefused;
    }
    if (!written) {
        // Keeps the index inside the register array: stopped equal to kRegisterCount becomes the
        // last register.
        stopped = std::min(stopped, kRegisterCount - 1);
        // The register on the wire may or may not have been taken by the sensor.
        watch.MaybeWritten(static_cast<std::uint8_t>(stopped),
                           (*registers)[static_cast<std::size_t>(stopped)]);
        err << kProgramName << ": " << link.SensorText() << ": the download of " << name
            << " stopped at register " << stopped << ". "
            << report::DownloadStopped(stopped, lastAnswer, kRegisterCount) << "\n";
        // That account holds for the sensor the download began with; a swap since is told after it.
        const ExitCode same = watch.End(err, "registers of " + name + " may have gone into either sensor");
        // A lost or changed sensor keeps ExitNoSensor; any other outcome is a refusal, since the
        // download did not finish.
        return same == ExitNoSensor ? ExitNoSensor : ExitRefused;
    }
    // Taken before the factory number changes, so messages name the sensor as it was.
    const std::string sensor = link.SensorText();
    const auto formerNumber = link.FactoryNumber();
    // From here SensorText and FactoryNumber show the number just written, which without
    // --with-identity is the sensor's own kept one.
    link.SetFactoryNumber((*registers)[FactoryNumberReg]);
    if (withIdentity)
        out << "Wrote the " << kRegisterCount << " registers of " << name << " into " << sensor
            << (formerNumber != (*registers)[FactoryNumberReg]
                    ? ", which now carries the factory number " +
                          std::to_string((*registers)[FactoryNumberReg])
                    : std::string())
            << ".\n";
    else
        out << "Wrote the " << kRegisterCount << " registers of " << name << " into " << sensor
            << ", keeping its factory number and calibration.\n";
    if (StopRequested()) {
        err << kProgramName << ": stopped after the download into " << sensor
            << "; its working registers hold the file, nothing was stored or compared\n";
        return ExitRefused;
    }
    if (invocation.Has("--store")) {
        // The store makes a mix of two sensors permanent: it goes only to the sensor the
        // download began with.
        if (const ExitCode same = watch.End(err, "nothing was stored"); same != ExitSuccess)
            return same;
        if (const ExitCode stored = link.StoreInEeprom(out, err); stored != ExitSuccess)
            return stored;
    }
    // The comparison reads the sensor again; it is skipped once a stop was asked for.
    if (invocation.Has("--verify") && !StopRequested()) {
        const ExitCode compared =
            CompareWithFile(link, *contents, name, watch, withIdentity, false, out, err);
        // The trace takes the read-back only when the last register is valid, meaning the read
        // reached the end.
        if (trace && link.Image()[kRegisterCount - 1].valid)
            trace->after = link.Image();
        return compared;
    }
    // Without --verify the watch is ended here, so a sensor swapped during the load is still
    // reported.
    return watch.End(err, "registers of " + name + " may have gone into either sensor");
}

// Compares the sensor with a file, as text or with --json, writing nothing into the sensor.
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
    return CompareWithFile(link, *contents, name, watch, invocation.Has("--with-identity"),
                           invocation.Has("--json"), out, err);
}

// Stores the working registers in EEPROM; unlike the other commands here, store keeps no identity
// watch.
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
        // Only a successful read sets after, so the trace has both sides or neither.
        if (ReadBefore(link, *trace, err))
            trace->after = trace->before;
    }
    if (!BeforeFirstChange()) {
        err << kProgramName << ": stopped before the store; nothing was stored in " << link.SensorText()
            << "\n";
        return ExitRefused;
    }
    return link.StoreInEeprom(out, err);
}

} // namespace klt::cli
