// The history for builds without Qt: none is kept, and a command line that asks for it is told
// so before anything touches a sensor.
#include "Commands.h"
#include "History.h"
#include "Interruption.h"

namespace klt::cli {
namespace {

constexpr const char* kNoHistory =
    "this build of klt-analog-cli keeps no history (it is built without Qt SQL); "
    "use the Linux build or the configurator for it";

} // namespace

ActionTrace* CurrentTrace() {
    return nullptr;
}

void ActionTrace::Reached(SensorLink&) {}

bool ReadBefore(SensorLink&, ActionTrace&, std::ostream&) {
    return !StopRequested();
}

void CloseLeftOpenRecords(const Invocation&, std::ostream&) {}

bool BeforeFirstChange() {
    return !StopRequested();
}

ExitCode RunRecorded(const Invocation& invocation, std::ostream& out, std::ostream& err,
                     ExitCode (*run)(const Invocation&, std::ostream&, std::ostream&)) {
    if (invocation.Has("--history"))
        return ReportUsageError(kNoHistory, invocation.entry, err);
    const StopOnSignals stop;
    const ExitCode code = run(invocation, out, err);
    if (const int signal = StopSignal(); signal != 0) {
        err << kProgramName << ": stopped by " << SignalName(signal) << "\n";
        return static_cast<ExitCode>(128 + signal);
    }
    return code;
}

ExitCode RunHistory(const Invocation& invocation, std::ostream&, std::ostream& err) {
    err << kProgramName << ": " << kNoHistory << "\n";
    (void)invocation;
    return ExitRefused;
}

} // namespace klt::cli
