/*
 * Parses the port a command names, opens it, makes contact with the sensor behind it, and turns
 * each failure into a message and an exit code. ParsePortName and PortOf produce a PortName.
 * SensorLink owns the com object, the link over it and the connection. Connect opens the port and
 * checks the sensor, and ReadAll and StoreInEeprom then work through the same connection. The port
 * name and, once read, the factory number are copied into the shared SensorContext so that JSON
 * error reports can carry them.
 */
#include "SensorLink.h"

#include "Interruption.h"
#include "OutputStreams.h"

#include "connection/WriteReports.h"
#include "link/Protocol.h"
#include "link/SensorContact.h"
#include "link/SerialCom.h"
#include "model/RegisterMap.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace klt::cli {
namespace {

// Each byte goes through unsigned char, because tolower on a negative char is undefined.
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The number of "COM3", "com 3", "\\.\COM3" or "\\?\COM3"; nullopt when the text is no COM port.
std::optional<int> ComNumber(std::string_view text) {
    // Both Windows device prefixes are stripped first, so "\\.\COM3", "\\?\com3" and "COM3" all
    // give 3.
    std::string lower = Lower(text);
    for (const std::string_view prefix : {"\\\\.\\", "\\\\?\\"})
        if (lower.starts_with(prefix))
            lower.erase(0, prefix.size());
    if (!lower.starts_with("com"))
        return std::nullopt;
    std::string_view digits = std::string_view(lower).substr(3);
    while (digits.starts_with(' '))
        digits.remove_prefix(1);
    // Only spaces between "com" and the number are skipped, and any trailing text makes the result
    // nullopt. "com -3" does parse to -3; on Windows the range check in ParsePortName then refuses
    // it.
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return number;
}

} // namespace

std::optional<PortName> ParsePortName(std::string_view text, std::string& error) {
    PortName port;
    // "demo" is matched in any case, on every platform, before the COM check.
    if (Lower(text) == "demo") {
        port.demo = true;
        port.shown = "demo";
        return port;
    }
    const std::optional<int> com = ComNumber(text);
#ifdef _WIN32
    // Windows accepts only COM1 to COM255, so the number fits the uint8_t port number.
    if (!com || *com < 1 || *com > 255) {
        error = Quoted(text) + " is no port; give COM1 to COM255, or demo";
        return std::nullopt;
    }
    port.comNumber = static_cast<std::uint8_t>(*com);
    port.shown = "COM" + std::to_string(*com);
#else
    // On other platforms, any text that is not a COM name is kept as typed as the device path.
    // Whether that device exists is learned only when Connect looks it up.
    if (com) {
        error =
            Quoted(text) + ": COM ports exist on Windows only; give the device path, such as /dev/ttyUSB0";
        return std::nullopt;
    }
    port.device = std::string(text);
    port.shown = port.device;
#endif
    return port;
}

std::optional<PortName> PortOf(const Invocation& invocation, std::ostream& err) {
    std::string error;
    // The verbose flag is copied only onto a parsed port; a refused port is reported as a usage
    // error.
    std::optional<PortName> port = ParsePortName(invocation.port.value_or(std::string()), error);
    if (!port)
        ReportUsageError(error, invocation.entry, err);
    else
        port->verbose = invocation.verbose;
    return port;
}

// Resetting the shared context here keeps a report from naming the factory number of a sensor from
// an earlier link.
SensorLink::SensorLink(PortName port) : port_(std::move(port)) {
    link_.SetLink(&com_);
    CurrentSensorContext() = {port_.shown, std::nullopt};
}

void SensorLink::SetFactoryNumber(std::int32_t number) {
    factoryNumber_ = number;
    CurrentSensorContext().factoryNumber = number;
}

// Only a port this link itself opened is left; demo mode never sets opened_.
SensorLink::~SensorLink() {
    if (opened_ && com_.IsOpen())
        TakeLeave(com_);
}

// The steps run in order (open, contact, identity, family test, factory number), and each failure
// returns before the next step.
ExitCode SensorLink::Connect(std::ostream& err) {
    if (port_.verbose)
        com_.SetRetryObserver([&err](const TAnalogCom::Retry& retry) {
            err << kProgramName << ": the answer to " << (retry.kind == 'R' ? "reading" : "writing")
                << " address " << int(retry.address)
                << " went astray; sent once more: " << (retry.answered ? "answered" : "no answer again")
                << "\n";
        });
    // Ctrl+C or SIGTERM ends a full read or write after the register on the wire.
    com_.SetTransferObserver([](char, int, int) { return !StopRequested(); });
    if (port_.demo) {
        // Port number 0: every exchange is served from the program's own image, which holds
        // the sensor the window's demo mode shows.
        com_.Reopen(0);
    } else {
#ifdef _WIN32
        const std::uint8_t number = port_.comNumber;
#else
        const std::uint8_t number = PortDirectory::global().numberFor(port_.device);
#endif
        // A device with no port number (0) skips Open and is reported as unopenable.
        opened_ = number != 0 && com_.Open(number, proto::kBaud, proto::kTimeoutMs);
        if (!opened_) {
            err << kProgramName << ": cannot open port " << port_.shown
                << ": it does not exist, another program holds it, or it is no serial port\n";
            return ExitNoSensor;
        }
    }
    if (!connection_.Contact()) {
        err << kProgramName << ": no sensor answers on port " << port_.shown
            << " (programmer box unplugged or without power, or no sensor on it)\n";
        return ExitNoSensor;
    }
    // The family test of the full read, made before anything is written: a file must never go
    // into a device of another kind.
    if (!com_.ReadRegister(proto::IdentityAddress, com_.DeviceIdentity)) {
        // A refused identity read gives ExitRefused; any other failure gives ExitNoSensor.
        if (com_.LastReadOutcome() == TAnalogCom::Outcome::Refused) {
            err << kProgramName << ": " << SensorText() << " refused to give its identity (address "
                << int(proto::IdentityAddress) << ")\n";
            return ExitRefused;
        }
        err << kProgramName << ": " << SensorText() << " did not give its identity\n";
        return ExitNoSensor;
    }
    // Demo mode skips the family test.
    if (!com_.DemoMode() && !TAnalogCom::IsFamilyIdentity(com_.DeviceIdentity.value)) {
        err << kProgramName << ": the device on " << port_.shown << " is no KLT analog sensor (identity "
            << com_.DeviceIdentity.value << ")\n";
        return ExitNoSensor;
    }
    // Every line about the sensor names it by its factory number: in a production run the
    // port stays the same while the sensors change.
    RegisterCell number;
    // A failed factory number read is no error; SensorText then names the port alone.
    if (com_.ReadRegister(FactoryNumberReg, number))
        SetFactoryNumber(number.value);
    return ExitSuccess;
}

std::string SensorLink::SensorText() const {
    // For example, "the sensor 1234 on COM3", or "the sensor on COM3" while the number is unknown.
    if (!factoryNumber_)
        return "the sensor on " + port_.shown;
    return "the sensor " + std::to_string(*factoryNumber_) + " on " + port_.shown;
}

ExitCode SensorLink::ReadAll(std::ostream& err) {
    // No stop means the whole read went through; the factory number is then taken from the freshly
    // read image so that later lines name this sensor.
    const std::optional<FullReadStop> stop = connection_.ReadSensor();
    if (!stop) {
        SetFactoryNumber(Image()[FactoryNumberReg].value);
        return ExitSuccess;
    }
    const bool refused = stop->outcome == TAnalogCom::Outcome::Refused;
    // A stop below kRegisterCount means the read broke at that register; a stop at any higher
    // index means it broke at the identity check.
    if (stop->reg < kRegisterCount) {
        if (refused) {
            err << kProgramName << ": " << SensorText() << " refused the read of register " << stop->reg
                << " (" << FindCell(stop->reg)->name << ")\n";
            return ExitRefused;
        }
        err << kProgramName << ": " << SensorText() << " stopped answering at register " << stop->reg << " ("
            << FindCell(stop->reg)->name << ")\n";
        return ExitNoSensor;
    }
    // An answered identity at that point was read but did not belong to the family.
    if (stop->outcome == TAnalogCom::Outcome::Answered) {
        err << kProgramName << ": the device on " << port_.shown << " is no KLT analog sensor (identity "
            << stop->identity << ")\n";
    } else if (refused) {
        err << kProgramName << ": " << SensorText() << " refused to give its identity (address "
            << int(proto::IdentityAddress) << ")\n";
        return ExitRefused;
    } else {
        err << kProgramName << ": " << SensorText() << " did not give its identity\n";
    }
    return ExitNoSensor;
}

ExitCode SensorLink::StoreInEeprom(std::ostream& out, std::ostream& err) {
    // The outcome starts as Lost, so StoreNotDone still has an outcome to describe if the call
    // does not set it.
    TAnalogCom::Outcome outcome = TAnalogCom::Outcome::Lost;
    if (!connection_.StoreInEeprom(&outcome)) {
        err << kProgramName << ": " << port_.shown << ": " << report::StoreNotDone(outcome) << "\n";
        return ExitRefused;
    }
    out << "Stored the working registers of " << SensorText() << " in its EEPROM.\n";
    return ExitSuccess;
}

} // namespace klt::cli
