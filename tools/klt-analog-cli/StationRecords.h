#pragma once

#include "CommandLine.h"

#include "station/Station.h"

#include <memory>
#include <ostream>
#include <string>

// Where the station's sensors are recorded: the history through its recorder where Qt is built,
// nowhere in the build without it (which says so).
namespace klt::cli {

class StationRecords {
public:
    virtual ~StationRecords() = default;
    // Called on the port's thread before the first write reaches the sensor; the id of the
    // record opened for it, or empty.
    virtual std::string Open(const station::UnitStart& unit) = 0;
    // The sensor's verdict (not called for a skipped one).
    virtual void Close(const station::UnitResult& unit) = 0;
};

// nullptr after a message on err when the command line asks for a history this build cannot
// keep.
std::unique_ptr<StationRecords> OpenStationRecords(const Invocation& invocation,
                                                   const station::BatchFile& file, const std::string& batchId,
                                                   std::ostream& err);

} // namespace klt::cli
