#pragma once

// Ctrl+C (SIGINT) and SIGTERM while a command changes a sensor. Cut off in the middle of a
// frame, the sensor could hold anything; so the signal only asks the command to stop: the
// exchange on the wire ends, no further frame goes out, the command says where it stopped and
// its record is closed, and the tool then exits as the signal would have ended it (128 + the
// signal's number: 130, 143).
namespace klt::cli {

class StopOnSignals {
public:
    StopOnSignals();
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;
};

// The signal that asked for a stop while a StopOnSignals stood, or 0.
int StopSignal();
inline bool StopRequested() {
    return StopSignal() != 0;
}
// "SIGINT (Ctrl+C)", "SIGTERM".
const char* SignalName(int signal);

} // namespace klt::cli
