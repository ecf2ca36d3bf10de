#pragma once

#include "CommandLine.h"

#include "connection/Connection.h"
#include "link/AnalogCom.h"
#include "link/LinkOwner.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

// The port named by --port, opened, with the sensor behind it woken and unlocked by the same
// connection the configurator's window polls through.
namespace klt::cli {

struct PortName {
    bool demo = false;
    std::uint8_t comNumber = 0; // Windows
    std::string device;         // elsewhere: the path
    std::string shown;          // how messages name the port
    bool verbose = false;       // tell each frame sent a second time (--verbose)
};

// "demo" (any case) on every platform; COM1 to COM255 (also "COM 3", "\\.\COM3") on Windows;
// a device path elsewhere. nullopt with the reason in error for anything else.
std::optional<PortName> ParsePortName(std::string_view text, std::string& error);

// The port given with --port, or nullopt after a usage error on err.
std::optional<PortName> PortOf(const Invocation& invocation, std::ostream& err);

class SensorLink {
public:
    explicit SensorLink(PortName port);
    ~SensorLink();
    SensorLink(const SensorLink&) = delete;
    SensorLink& operator=(const SensorLink&) = delete;

    // Opens the port, wakes the box, sets the security bit, checks that the sensor answers and
    // belongs to the family. Says what went wrong on err and gives ExitNoSensor when anything
    // did (ExitRefused when the sensor refused to give its identity), ExitSuccess otherwise.
    ExitCode Connect(std::ostream& err);

    // The full read, with what stopped it on err: ExitRefused when the sensor refused a
    // register, ExitNoSensor when it stopped answering. Connect first.
    ExitCode ReadAll(std::ostream& err);

    // The EEPROM command, followed by the read-back the window makes too; says on out that it
    // was taken, on err that it was not.
    ExitCode StoreInEeprom(std::ostream& out, std::ostream& err);

    TAnalogCom& Com() { return com_; }
    // Every edit, download and store goes through this, the window's own connection rules.
    Connection& Core() { return connection_; }
    // The registers as the sensor last gave or took them.
    const ParameterImageCells& Image() const { return com_.ParameterImage; }
    const std::string& Name() const { return port_.shown; }
    // "the sensor 23110457 on /dev/ttyUSB0", for messages; without the number until the
    // sensor has given it.
    std::string SensorText() const;
    // The factory number the sensor answered with, or the one a download gave it.
    std::optional<std::int32_t> FactoryNumber() const { return factoryNumber_; }
    void SetFactoryNumber(std::int32_t number);

private:
    PortName port_;
    TAnalogCom com_;
    LinkOwner link_;
    Connection connection_{link_};
    bool opened_ = false;
    std::optional<std::int32_t> factoryNumber_;
};

} // namespace klt::cli
