#include "CellValues.h"
#include "Commands.h"
#include "History.h"
#include "IdentityCheck.h"
#include "Interruption.h"
#include "Listing.h"
#include "RegisterEdit.h"
#include "SensorLink.h"

#include "connection/WriteReports.h"
#include "link/Protocol.h"
#include "model/NumberFormat.h"
#include "model/RegisterMap.h"
#include "model/RegisterMapCodecs.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>
#include <vector>

namespace klt::cli {
namespace {

// Readings in a row without any answer before the monitor gives the sensor up.
constexpr int kMonitorMissesAllowed = 3;
constexpr long kDefaultMonitorIntervalMs = 500;
constexpr long kLongestMonitorIntervalMs = 3600000;
// The monitor looks for Ctrl+C this often while it waits between readings.
constexpr std::uint32_t kInterruptCheckMs = 50;

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) {
    interrupted = 1;
}

// A magnet position in mm with three decimals (the sensor's µm), the same width of decimals on
// every line so that a log lines up; empty when the sensor did not report the magnet.
std::string MagnetMillimetres(bool answered, const RegisterCell& position) {
    if (!answered)
        return {};
    // Magnet positions come in µm, like the points of a position function.
    return FormatFixed(ShownFunctionValue(PositionKind, position.value, 0.0));
}

// "2026-05-17T14:03:59.123Z": when a reading was made, in UTC to the millisecond, as logs from
// several stations are compared.
std::string UtcStamp(std::chrono::system_clock::time_point when) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(milliseconds % 1000));
    return text;
}

// One reading as a line of JSON. The positions are written as the fixed text, so that the
// numbers carry their three decimals (a JSON library would write 150 as 150.0).
std::string MonitorJsonLine(const std::string& stamp, const SensorLink& link, const std::string& magnet1,
                            const std::string& magnet2) {
    std::string line = "{\"time\":\"" + stamp + "\",\"port\":" + JsonLine(Json(link.Name()));
    line.pop_back(); // JsonLine's line break
    if (link.FactoryNumber())
        line += ",\"factoryNumber\":" + std::to_string(*link.FactoryNumber());
    line += ",\"magnet1\":" + (magnet1.empty() ? std::string("null") : magnet1);
    line += ",\"magnet2\":" + (magnet2.empty() ? std::string("null") : magnet2);
    return line + "}";
}

std::string WrittenText(const ParameterImageCells& image, const AddressWrite& write) {
    const CellInfo* info = write.address < kRegisterCount ? FindCell(write.address) : nullptr;
    if (!info) {
        for (const CellInfo& cell : CellTable())
            if (cell.cell >= kRegisterCount && cell.address == write.address)
                info = &cell;
    }
    std::string text =
        (write.address < kRegisterCount ? "register " : "address ") + std::to_string(write.address);
    if (info) {
        text += " (" + std::string(info->name) + ") = " + std::to_string(write.value);
        if (write.address < kRegisterCount) {
            const ShownValue shown = ShowCell(image, write.address);
            text += " (" + shown.text + (shown.unit.empty() ? "" : " " + shown.unit) + ")";
        }
    }
    return text;
}

} // namespace

ExitCode RunRead(const Invocation& invocation, std::ostream& out, std::ostream& err) {
    const auto port = PortOf(invocation, err);
    if (!port)
        return ExitUsage;
    SensorLink link(*port);
    if (const ExitCode connected = link.Connect(err); connected != ExitSuccess)
        return connected;
    IdentityWatch watch(link, "read");
    if (const ExitCode known = watch.Begin(err); known != ExitSuccess)
        return known;
    if (const ExitCode read = link.ReadAll(err); read != ExitSuccess)
        return read;
    if (const ExitCode same =
            watch.End(err, "the registers would mix two sensors and are not shown", &link.Image());
        same != ExitSuccess)
        return same;

    const std::int32_t identity = link.Com().DeviceIdentity.value;
    const ParameterImageCells& image = link.Image();
    if (invocation.Has("--json")) {
        out << JsonText(Json{{"port", link.Name()},
                             {"identity", identity},
                             {"factoryNumber", image[FactoryNumberReg].value},
                             {"registers", RegisterJson(image, 0, kRegisterCount)},
                             {"extras", RegisterJson(image, kRegisterCount, kImageCells - kRegisterCount)}});
        return ExitSuccess;
    }
    out << "Sensor " << image[FactoryNumberReg].value << " on " << link.Name() << ", identity " << identity
        << "\n";
    PrintRegisterTable(out, image, kImageCells);
    return ExitSuccess;
}

ExitCode RunSet(const Invocation& invocation, std::ostream& out, std::ostream& err) {
    const auto port = PortOf(invocation, err);
    if (!port)
        return ExitUsage;
    const std::string& name = invocation.arguments[0];
    const std::string& text = invocation.arguments[1];
    const CellInfo* cell = FindCellForSet(name);
    if (!cell)
        return ReportUsageError("unknown register \"" + name + "\" (\"read\" lists the names)",
                                invocation.entry, err);
    // A value that can never be written is refused before the box is woken.
    if (const SetPlan trial = PlanSet(ParameterImageCells{}, *cell, text); !trial.error.empty())
        return ReportUsageError(trial.error, invocation.entry, err);
    SensorLink link(*port);
    if (const ExitCode connected = link.Connect(err); connected != ExitSuccess)
        return connected;
    IdentityWatch watch(link, "set");
    if (const ExitCode known = watch.Begin(err); known != ExitSuccess)
        return known;
    // The codecs need the rest of the image: the DAC range, the other point of the function.
    if (const ExitCode read = link.ReadAll(err); read != ExitSuccess)
        return read;
    // The values are worked out from what was read, which must be this sensor's alone.
    if (const ExitCode same = watch.CheckRead(err, "nothing was written", link.Image()); same != ExitSuccess)
        return same;
    const SetPlan plan = PlanSet(link.Image(), *cell, text);
    if (!plan.error.empty())
        return ReportUsageError(plan.error, invocation.entry, err);
    ActionTrace* trace = CurrentTrace();
    if (trace) {
        trace->Reached(link);
        trace->before = link.Image();
        trace->after = link.Image();
    }

    std::vector<std::uint8_t> addresses;
    for (const AddressWrite& write : plan.writes)
        addresses.push_back(write.address);
    if (!BeforeFirstChange()) {
        err << kProgramName << ": " << link.SensorText() << ": " << name << " = " << text
            << ": stopped before anything was written\n";
        return ExitRefused;
    }
    // Every write so far was confirmed: the sensor holds those, and its old values in the rest.
    const auto stoppedAfter = [&](std::size_t sent) {
        err << kProgramName << ": " << link.SensorText() << ": " << name << " = " << text
            << ": stopped after " << sent << " of " << plan.writes.size() << " writes; addresses";
        for (std::size_t done = 0; done < sent; ++done)
            err << " " << int(plan.writes[done].address);
        err << " hold the new value, the others their old one\n";
        return ExitRefused;
    };
    // The writes go out as the window's edits go: Ctrl+C between two of them ends the edit
    // there, as a newer edit of the same field does in the window.
    Connection& sensor = link.Core();
    sensor.SetEditSuperseded([] { return StopRequested(); });
    std::size_t sent = 0;
    const auto run = [&](const EditWrites& written, std::size_t planned) -> std::optional<ExitCode> {
        for (std::size_t done = 0; done < written.confirmed; ++done, ++sent) {
            const AddressWrite& write = plan.writes[sent];
            if (trace && write.address < kRegisterCount)
                (*trace->after)[write.address] = {write.value, true};
            watch.Written(write.address, write.value);
            out << "Wrote " << WrittenText(plan.image, write) << "\n";
        }
        if (written.stopped) {
            const AddressWrite& write = plan.writes[sent];
            watch.MaybeWritten(write.address, write.value);
            err << kProgramName << ": " << link.SensorText() << ": " << name << " = " << text << ": "
                << report::EditStopped(addresses, sent, *written.stopped) << "\n";
            // That account holds for the sensor the edit began with; a swap since is told after it.
            const ExitCode same = watch.End(err, "the edit may have gone into either sensor");
            return same == ExitNoSensor ? ExitNoSensor : ExitRefused;
        }
        if (written.confirmed < planned)
            return stoppedAfter(sent);
        return std::nullopt;
    };
    for (const EditPlan& edit : plan.edits) {
        if (StopRequested())
            return stoppedAfter(sent);
        if (const auto ended =
                run(sensor.WriteEdit(edit.what, edit.change, edit.registers), edit.registers.size()))
            return *ended;
    }
    if (plan.special) {
        if (StopRequested())
            return stoppedAfter(sent);
        if (const auto ended = run(sensor.WriteSpecial("set", plan.special->address, plan.special->value), 1))
            return *ended;
    }
    if (const ExitCode same = watch.End(err, "the edit may have gone into either sensor; nothing was stored");
        same != ExitSuccess)
        return same;
    if (invocation.Has("--store")) {
        if (StopRequested()) {
            err << kProgramName << ": " << link.SensorText()
                << ": stopped before the store; the change is in "
                << "the working registers only\n";
            return ExitRefused;
        }
        return link.StoreInEeprom(out, err);
    }
    out << "Not stored in the EEPROM yet: " << link.SensorText()
        << " forgets the change at power-off unless \"store\" follows.\n";
    return ExitSuccess;
}

ExitCode RunMonitor(const Invocation& invocation, std::ostream& out, std::ostream& err) {
    const auto port = PortOf(invocation, err);
    if (!port)
        return ExitUsage;
    long count = 0;
    if (invocation.Has("--count")) {
        const auto parsed = ParseCount(invocation.Value("--count"), 1, std::numeric_limits<long>::max());
        if (!parsed)
            return ReportUsageError("--count needs a whole number of 1 or more", invocation.entry, err);
        count = *parsed;
    }
    long interval = kDefaultMonitorIntervalMs;
    if (invocation.Has("--interval")) {
        const auto parsed = ParseCount(invocation.Value("--interval"), 0, kLongestMonitorIntervalMs);
        if (!parsed)
            return ReportUsageError("--interval needs a whole number of milliseconds from 0 to 3600000",
                                    invocation.entry, err);
        interval = *parsed;
    }
    SensorLink link(*port);
    if (const ExitCode connected = link.Connect(err); connected != ExitSuccess)
        return connected;
    TAnalogCom& com = link.Com();
    const bool json = invocation.Has("--json");
    interrupted = 0;
    std::signal(SIGINT, OnInterrupt);

    int misses = 0;
    for (long reading = 0; !interrupted && (count == 0 || reading < count); ++reading) {
        RegisterCell magnet1, magnet2;
        const bool answered1 = com.ReadRegister(proto::Magnet1Address, magnet1);
        const bool answered2 = com.ReadRegister(proto::Magnet2Address, magnet2);
        misses = answered1 || answered2 ? 0 : misses + 1;
        if (misses >= kMonitorMissesAllowed) {
            err << kProgramName << ": " << link.SensorText() << " stopped answering\n";
            return ExitNoSensor;
        }
        const std::string stamp = UtcStamp(std::chrono::system_clock::now());
        const std::string position1 = MagnetMillimetres(answered1, magnet1);
        const std::string position2 = MagnetMillimetres(answered2, magnet2);
        // Flushed at once: the lines are often read by another program through a pipe.
        if (json)
            out << MonitorJsonLine(stamp, link, position1, position2) << std::endl;
        else
            out << stamp << "  magnet 1: " << (position1.empty() ? "n.a." : position1 + " mm")
                << "   magnet 2: " << (position2.empty() ? "n.a." : position2 + " mm") << std::endl;
        if (count != 0 && reading + 1 >= count)
            break;
        for (long waited = 0; waited < interval && !interrupted; waited += kInterruptCheckMs)
            com.LinkClock().sleep(
                static_cast<std::uint32_t>(std::min<long>(kInterruptCheckMs, interval - waited)));
    }
    std::signal(SIGINT, SIG_DFL);
    return ExitSuccess;
}

} // namespace klt::cli
