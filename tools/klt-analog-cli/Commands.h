#pragma once

#include "CommandLine.h"

#include <ostream>
#include <string>
#include <vector>

// The commands of the tool. Each writes its result to out and what went wrong to err, and
// gives the exit code.
namespace klt::cli {

// The whole program after main() has turned the arguments into UTF-8.
int Run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// Without a sensor.
ExitCode RunPorts(const Invocation& invocation, std::ostream& out, std::ostream& err);
ExitCode RunDecode(const Invocation& invocation, std::ostream& out, std::ostream& err);

// Parameter files and the sensor.
ExitCode RunSave(const Invocation& invocation, std::ostream& out, std::ostream& err);
ExitCode RunLoad(const Invocation& invocation, std::ostream& out, std::ostream& err);
ExitCode RunVerify(const Invocation& invocation, std::ostream& out, std::ostream& err);
ExitCode RunStore(const Invocation& invocation, std::ostream& out, std::ostream& err);

// The sensor's registers and measurements.
ExitCode RunRead(const Invocation& invocation, std::ostream& out, std::ostream& err);
ExitCode RunSet(const Invocation& invocation, std::ostream& out, std::ostream& err);
ExitCode RunMonitor(const Invocation& invocation, std::ostream& out, std::ostream& err);

// Several boxes at once, one sensor after another on each.
ExitCode RunStation(const Invocation& invocation, std::ostream& out, std::ostream& err);

} // namespace klt::cli
