// "station": several programmer boxes at once, one sensor after another on each, one line per
// sensor as it ends.
#include "Commands.h"
#include "Interruption.h"
#include "StationRecords.h"

#include "model/RegisterMap.h"
#include "station/Station.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

namespace klt::cli {
namespace {

// Gives the word used in result lines, report names and the JSON "result"; the empty string after
// the switch is reached only by a value outside the three named ones.
const char* VerdictWord(station::Verdict verdict) {
    switch (verdict) {
    case station::Verdict::Pass:
        return "PASS";
    case station::Verdict::Fail:
        return "FAIL";
    case station::Verdict::Skipped:
        return "SKIP";
    }
    return "";
}

// One fixed decimal, rounded by the stream: 12.34 gives "12.3", 3 gives "3.0".
std::string Seconds(double seconds) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << seconds;
    return text.str();
}

// The file name a sensor's report gets: its factory number and the verdict's time, so that a
// sensor programmed twice keeps both.
std::string ReportName(const station::UnitResult& unit, int sequence) {
    // The middle number is the running sequence passed in, not a time: the third report of a run,
    // for sensor 23110457 that passed, is 23110457-3-PASS.txt; a sensor without a factory number
    // is named with 0.
    return std::to_string(unit.factoryNumber.value_or(0)) + "-" + std::to_string(sequence) + "-" +
           VerdictWord(unit.verdict) + ".txt";
}

// A plain-text report of one sensor: what the plant files with the unit. The tool has no PDF
// writer (its Windows build has no Qt at all); the window's report is the printable one.
void WriteReport(const std::filesystem::path& folder, const station::UnitResult& unit, int sequence,
                 const station::BatchFile& file, const std::string& batchId, std::ostream& err) {
    // Opening is not checked on its own; a file that cannot be created makes every write fail, and
    // the check at the end reports that.
    std::ofstream report(folder / ReportName(unit, sequence));
    report << "Sensor " << unit.factoryNumber.value_or(0) << ": " << VerdictWord(unit.verdict) << "\n";
    if (!unit.reason.empty())
        report << "Reason: " << unit.reason << "\n";
    report << "Port: " << unit.port << "\nBatch: " << batchId << "\nFile: " << file.name
           << "\nFile SHA-256: " << file.sha256 << "\nSeconds: " << Seconds(unit.seconds) << "\n\n";
    report << "Register                      before        after\n";
    // One row per register: its number and name padded or cut to 26 characters, then before and
    // after right-aligned in 12 columns, e.g. 1500 becomes eight spaces and "1500".
    for (int reg = 0; reg < kRegisterCount; ++reg) {
        const auto at = static_cast<std::size_t>(reg);
        const CellInfo* cell = FindCell(reg);
        std::string name = std::to_string(reg) + " " + (cell ? std::string(cell->name) : std::string());
        name.resize(26, ' ');
        const auto value = [at](const std::optional<ParameterImageCells>& cells) {
            // A missing image or a cell the sensor never gave reads "unknown"; text longer than 12
            // is not cut, the min only keeps the padding at zero then.
            std::string text = cells && (*cells)[at].valid ? std::to_string((*cells)[at].value) : "unknown";
            return std::string(std::max<std::size_t>(0, 12 - std::min<std::size_t>(12, text.size())), ' ') +
                   text;
        };
        report << name << value(unit.before) << " " << value(unit.after) << "\n";
    }
    // The failure is only said on err; the station goes on with the next sensor.
    if (!report)
        err << kProgramName << ": the report of sensor " << unit.factoryNumber.value_or(0)
            << " could not be written into " << folder.string() << "\n";
}

} // namespace

// Checks the command line and the batch file, then starts one worker per port through
// station::Station and reacts to its listener callbacks, which come from those workers: records,
// reports and result lines are made there under one mutex. The main thread only waits for --count
// verdicts or a stop signal, then stops and joins the workers and prints the summary.
ExitCode RunStation(const Invocation& invocation, std::ostream& out, std::ostream& err) {
    const bool json = invocation.Has("--json");
    std::vector<std::string> ports = invocation.ports;
    // Each port is compared with the ones before it, so "COM3" given twice is refused before any
    // port opens.
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (std::find(ports.begin(), ports.begin() + static_cast<std::ptrdiff_t>(i), ports[i]) !=
            ports.begin() + static_cast<std::ptrdiff_t>(i))
            return ReportUsageError("--port " + ports[i] + " is given twice", invocation.entry, err);
    if (std::count(ports.begin(), ports.end(), "demo") > 0 && ports.size() > 1)
        return ReportUsageError("demo is one box of its own; it cannot run beside other ports",
                                invocation.entry, err);
    // Zero means no limit: the run then ends only on a stop signal.
    long count = 0;
    if (invocation.Has("--count")) {
        const auto parsed = ParseCount(invocation.Value("--count"), 1, 1000000);
        if (!parsed)
            return ReportUsageError("--count needs a whole number from 1 to 1000000", invocation.entry, err);
        count = *parsed;
    }
    std::filesystem::path reports;
    if (invocation.Has("--reports")) {
        reports = invocation.Value("--reports");
        std::error_code error;
        // The error_code overload keeps a missing or unreadable path from throwing; it simply
        // counts as no folder.
        if (!std::filesystem::is_directory(reports, error)) {
            err << kProgramName << ": --reports " << reports.string() << " is no folder\n";
            return ExitRefused;
        }
    }

    // The file is checked before any port opens: a damaged one never reaches a sensor.
    std::string why;
    const std::optional<station::BatchFile> file = station::LoadBatchFile(invocation.arguments.front(), why);
    if (!file) {
        err << kProgramName << ": " << why << "\n";
        return ExitRefused;
    }

    const StopOnSignals stopOnSignals;
    // Guards verdicts, sequence, skipped and gone and the writing to out and err, because the
    // listener runs on each port's thread.
    std::mutex lines;
    std::unique_ptr<StationRecords> records;
    std::unique_ptr<station::Station> station;
    int verdicts = 0;
    int sequence = 0;
    int skipped = 0;
    std::vector<std::string> gone; // ports said to be gone, so that each is said once

    station::Options options;
    options.confirmEach = invocation.Has("--confirm");
    options.programAgain = invocation.Has("--again");
    station::Listener listener;
    // records is set only after the station is made, so no callback may run before it exists;
    // Start is called only after records is in place.
    listener.unitStarting = [&records](const station::UnitStart& unit) { return records->Open(unit); };
    listener.unitFinished = [&](const station::UnitResult& unit) {
        // A skipped sensor gets no Close, as StationRecords requires.
        if (unit.verdict != station::Verdict::Skipped)
            records->Close(unit);
        const std::lock_guard lock(lines);
        // Only passes and failures count toward --count; skipped sensors are counted apart for the
        // summary.
        if (unit.verdict == station::Verdict::Skipped)
            ++skipped;
        else
            ++verdicts;
        if (!reports.empty())
            WriteReport(reports, unit, ++sequence, *file, station->BatchId(), err);
        if (json) {
            nlohmann::ordered_json line;
            line["port"] = unit.port;
            line["factoryNumber"] =
                unit.factoryNumber ? nlohmann::json(*unit.factoryNumber) : nlohmann::json();
            line["result"] = VerdictWord(unit.verdict);
            line["reason"] = unit.reason;
            // One decimal: 12.34 s becomes round(123.4) / 10 = 12.3.
            line["seconds"] = std::round(unit.seconds * 10) / 10;
            line["batch"] = station->BatchId();
            out << line.dump() << "\n" << std::flush;
        } else {
            out << unit.port << " " << (unit.factoryNumber ? std::to_string(*unit.factoryNumber) : "-") << " "
                << VerdictWord(unit.verdict) << " " << Seconds(unit.seconds) << " s"
                << (unit.reason.empty() ? "" : " " + unit.reason) << "\n"
                << std::flush;
        }
    };
    listener.statusChanged = [&](const station::PortStatus& status) {
        const std::lock_guard lock(lines);
        // gone makes each lost port said once, however often its worker repeats PortGone, and "is
        // back" said only for a port that was said to be gone.
        const bool known = std::find(gone.begin(), gone.end(), status.port) != gone.end();
        if (status.phase == station::Phase::PortGone && !known) {
            gone.push_back(status.port);
            err << kProgramName << ": " << status.reason << "; the other boxes go on\n" << std::flush;
        } else if (status.phase == station::Phase::Waiting && known) {
            gone.erase(std::find(gone.begin(), gone.end(), status.port));
            err << kProgramName << ": " << status.port << " is back\n" << std::flush;
        } else if (options.confirmEach && (status.phase == station::Phase::Confirm ||
                                           status.phase == station::Phase::AlreadyPassed)) {
            err << kProgramName << ": " << status.port << ": sensor " << status.factoryNumber.value_or(0)
                << (status.phase == station::Phase::AlreadyPassed ? " already passed in this batch"
                                                                  : " is ready")
                << "; press Enter to program it\n"
                << std::flush;
        }
    };

    station = std::make_unique<station::Station>(*file, ports, options, listener);
    records = OpenStationRecords(invocation, *file, station->BatchId(), err);
    // Only the build without a history gives nullptr, and only with --history, after its own
    // message; the station made above has not started, so no port was touched.
    if (!records)
        return ExitUsage;
    err << kProgramName << ": station: batch " << station->BatchId() << ", file " << file->name
        << " (SHA-256 " << file->sha256 << "), " << ports.size() << (ports.size() == 1 ? " box" : " boxes")
        << "; Ctrl+C ends it\n"
        << std::flush;
    station->Start();

    if (options.confirmEach) {
        // Each line confirms: an empty one every sensor that waits, a port's name that port's.
        // The reader is left to itself at the end: standard input may never close.
        std::thread([&station, ports] {
            std::string line;
            while (std::getline(std::cin, line)) {
                // Trailing carriage returns and spaces are dropped, so "COM3\r" from a Windows
                // console still matches COM3; a line naming no port is ignored.
                while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                    line.pop_back();
                const auto at = std::find(ports.begin(), ports.end(), line);
                if (line.empty())
                    station->ConfirmAll();
                else if (at != ports.end())
                    station->Confirm(static_cast<std::size_t>(at - ports.begin()));
            }
        }).detach();
    }

    // Polls every 20 ms; the verdict count is read under the lock because the workers change it.
    for (;;) {
        {
            const std::lock_guard lock(lines);
            if (count > 0 && verdicts >= count)
                break;
        }
        if (StopRequested())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // StopAll then Wait: every worker ends before the counters are read, so the summary includes
    // each verdict given.
    station->StopAll();
    station->Wait();

    const station::Counters counters = station->Count();
    const std::lock_guard lock(lines);
    if (json) {
        nlohmann::ordered_json summary;
        summary["summary"] = true;
        summary["batch"] = station->BatchId();
        summary["file"] = file->name;
        summary["sha256"] = file->sha256;
        summary["passed"] = counters.passed;
        summary["failed"] = counters.failed;
        summary["skipped"] = skipped;
        summary["perHour"] = std::round(counters.PerHour() * 10) / 10;
        out << summary.dump() << "\n";
    } else {
        out << "passed " << counters.passed << ", failed " << counters.failed << ", skipped " << skipped
            << ", " << Seconds(counters.PerHour()) << " per hour; batch " << station->BatchId() << "\n";
    }
    out << std::flush;
    // Skipped sensors do not fail the run; a single failed sensor gives ExitRefused.
    return counters.failed == 0 ? ExitSuccess : ExitRefused;
}

} // namespace klt::cli
