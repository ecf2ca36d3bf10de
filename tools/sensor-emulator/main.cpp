// sensor-emulator: a programmer box with a sensor behind it, on a pseudo-terminal.
#include "CommandLine.h"
#include "tools/boxmodel/Faults.h"
#include "tools/boxmodel/ProgrammerBox.h"
#include "tools/boxmodel/SensorModel.h"
#include "Server.h"
#include "StateFile.h"
#include "TrafficLog.h"

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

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
