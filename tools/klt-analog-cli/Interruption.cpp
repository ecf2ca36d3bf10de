/*
 * StopOnSignals turns SIGINT and SIGTERM into a recorded request for as long as it stands, and
 * puts the former handlers back when it ends.
 */
#include "Interruption.h"

#include <csignal>

namespace klt::cli {
namespace {

volatile std::sig_atomic_t requested = 0;

extern "C" void AskToStop(int signal) {
    requested = signal;
}

using Handler = void (*)(int);
Handler formerInterrupt = SIG_DFL;
Handler formerTerminate = SIG_DFL;

} // namespace

StopOnSignals::StopOnSignals() {
    // Cleared so that a signal caught under an earlier guard is not taken for one caught now.
    requested = 0;
    formerInterrupt = std::signal(SIGINT, AskToStop);
    formerTerminate = std::signal(SIGTERM, AskToStop);
}

StopOnSignals::~StopOnSignals() {
    // SIG_ERR means installing our handler failed, so the default handler is restored instead.
    std::signal(SIGINT, formerInterrupt == SIG_ERR ? SIG_DFL : formerInterrupt);
    std::signal(SIGTERM, formerTerminate == SIG_ERR ? SIG_DFL : formerTerminate);
}

int StopSignal() {
    return requested;
}

const char* SignalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT (Ctrl+C)";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "a signal";
    }
}

} // namespace klt::cli
