#pragma once

#include "CommandLine.h"

#include "model/ImageTypes.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

// The history of what the tool did to sensors: load, store and set each leave one record.
// Builds without Qt (the Windows one) keep none and say so when asked for it.
namespace klt::cli {

class SensorLink;

// What a command that changes a sensor notes while it runs; recorded once it is over, with
// the outcome its exit code tells and the last line it printed.
struct ActionTrace {
    bool reached = false; // a sensor answered: the record is worth keeping
    std::string port;
    std::optional<std::int64_t> firmware;
    std::optional<ParameterImageCells> before;
    std::optional<ParameterImageCells> after;
    std::string filePath;
    std::string comment;
    std::string openId; // the record opened before the first change; empty until then

    // The sensor answered on this link; its identity is known.
    void Reached(SensorLink& link);
};

// The trace of the command that runs now; nullptr when this build or command keeps no history,
// so that nothing is read for it.
ActionTrace* CurrentTrace();

// Called right before the first frame that changes the sensor (later calls only check for a
// stop): opens the command's record in the station's history file. False when Ctrl+C or
// SIGTERM asked the command to stop: then nothing more may be written.
bool BeforeFirstChange();

// Closes the records a tool or configurator before this one opened and could not close (it was
// killed, crashed, lost its power), as interrupted, and says so on err. Every command but help
// runs it first, where a history file exists.
void CloseLeftOpenRecords(const Invocation& invocation, std::ostream& err);

// Runs a command that changes a sensor and records what it did.
ExitCode RunRecorded(const Invocation& invocation, std::ostream& out, std::ostream& err,
                     ExitCode (*run)(const Invocation&, std::ostream&, std::ostream&));

// "history": the records, newest first.
ExitCode RunHistory(const Invocation& invocation, std::ostream& out, std::ostream& err);

// Registers 0 to 41 read one by one (without the measurements a full read adds), into the
// trace's "before". False when the sensor stopped answering (said on err) or a stop was asked
// for.
bool ReadBefore(SensorLink& link, ActionTrace& trace, std::ostream& err);

} // namespace klt::cli
