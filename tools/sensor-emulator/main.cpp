// sensor-emulator: a programmer box with a sensor behind it, on a pseudo-terminal.
#include "CommandLine.h"
#include "Server.h"
#include "StateFile.h"
#include "TrafficLog.h"
#include "tools/boxmodel/Faults.h"
#include "tools/boxmodel/ProgrammerBox.h"
#include "tools/boxmodel/SensorModel.h"

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

void onStopSignal(int) {
    klt::emu::Server::requestStop();
}

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // A reader of our standard output that went away must not kill the box.
    std::signal(SIGPIPE, SIG_IGN);
}

// Above the link's own real-time priority: when both run in that class, the box must never
// wait for the program that talks to it.
constexpr int kServeRealtimePriority = 30;
constexpr int kServeNice = -10;

// The box answers in its own time whatever else the computer does. The serving loop only
// sleeps in ppoll() between events, so the real-time class costs the rest of the machine
// nothing but the moments the box is working.
const char* raiseServingPriority() {
    const sched_param param{kServeRealtimePriority};
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0)
        return "real-time";
    if (setpriority(PRIO_PROCESS, 0, kServeNice) == 0)
        return "nice -10";
    return "normal";
}

} // namespace

int main(int argc, char** argv) {
    using namespace klt::emu;

    std::string error;
    const auto options = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "sensor-emulator: %s\nTry 'sensor-emulator --help'.\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }
    std::vector<Command> startCommands;
    for (const std::string& faultCommand : options->faults) {
        const auto command = parseCommand(faultCommand, error);
        if (!command) {
            std::fprintf(stderr, "sensor-emulator: --fault %s: %s\n", faultCommand.c_str(), error.c_str());
            return 2;
        }
        startCommands.push_back(*command);
    }

#ifdef __linux__
    // Bytes are due at 2 ms intervals; the default 50 µs of timer slack is wasted precision.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    installSignalHandlers();
    const char* scheduling = raiseServingPriority();

    PersistentState persistent = SensorModel::defaultState();
    std::optional<StateFile> state;
    if (!options->statePath.empty()) {
        state.emplace(options->statePath);
        std::string message;
        switch (state->load(persistent, message)) {
        case StateFile::LoadResult::Loaded:
            break;
        case StateFile::LoadResult::Missing:
            // Written now rather than at exit, so that a path that cannot be written shows at once.
            if (!state->save(persistent, message))
                std::fprintf(stderr, "sensor-emulator: %s\n", message.c_str());
            break;
        case StateFile::LoadResult::Damaged:
            std::fprintf(
                stderr,
                "sensor-emulator: the state file %s cannot be used (%s); starting with the default sensor\n",
                options->statePath.c_str(), message.c_str());
            break;
        }
    }

    TrafficLog log;
    if (!options->logPath.empty() && !log.open(options->logPath, error)) {
        std::fprintf(stderr, "sensor-emulator: %s\n", error.c_str());
        return 1;
    }
    log.write(0.0, std::string("-- scheduling: ") + scheduling);

    SensorModel sensor(persistent);
    ProgrammerBox box(sensor, options->ackDelayMs);
    Server server(*options, sensor, box, log, state);
    if (!server.start(error)) {
        std::fprintf(stderr, "sensor-emulator: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", server.slavePath().c_str());
    std::fflush(stdout);

    for (const Command& command : startCommands) {
        std::string answer;
        if (!server.apply(command, answer))
            std::fprintf(stderr, "sensor-emulator: --fault: %s\n", answer.c_str());
    }

    const int status = server.run();
    server.shutdown();
    return status;
}
