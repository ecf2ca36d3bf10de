#pragma once

#include "CommandLine.h"
#include "SensorLink.h"

#include "connection/SensorIdentity.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// A command that reads or writes many registers takes seconds, and a sensor can be swapped
// meanwhile: its result would then mix two sensors. The identity is read before the work and
// again after it, and must be what the work itself made of it.
namespace klt::cli {

class IdentityWatch {
public:
    // command names the work in messages: "the sensor changed during load".
    IdentityWatch(SensorLink& link, std::string command) : link_(link), command_(std::move(command)) {}

    // Reads the identity the work starts from; after a message, ExitRefused when the sensor
    // refused it, ExitNoSensor when it did not answer.
    ExitCode Begin(std::ostream& err);

    // A write the sensor accepted, and one whose answer went astray or was refused: the sensor
    // may hold either value afterwards.
    void Written(std::uint8_t address, std::int32_t value);
    void MaybeWritten(std::uint8_t address, std::int32_t value);

    // Reads the identity again. When it is not one the writes can explain, or the image just
    // read disagrees with it (read is null when nothing was read), says on err that the sensor
    // changed during the command, and what follows from that (consequence), and gives
    // ExitRefused; ExitNoSensor when the sensor no longer answers (ExitRefused when it refuses
    // its identity). ExitSuccess otherwise.
    ExitCode End(std::ostream& err, const std::string& consequence,
                 const ParameterImageCells* read = nullptr);

    // The same test for an image just read, without asking the sensor again: a swap while the
    // registers were read shows in them. Reading once more would only cost time where the work
    // goes on and its End follows.
    ExitCode CheckRead(std::ostream& err, const std::string& consequence, const ParameterImageCells& read);

private:
    ExitCode Changed(std::ostream& err, const std::string& difference, const std::string& consequence);

    SensorLink& link_;
    std::string command_;
    SensorIdentity before_;
    // Every identity the sensor may have after the writes so far.
    std::vector<SensorIdentity> expected_;
};

} // namespace klt::cli
