#pragma once

// What the benchmarks share: the sensor emulator started beside them, and the time the
// protocol itself needs for one read against it.
#include "link/Protocol.h"
#include "tools/boxmodel/EmulatorTiming.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace klt::bench {

// Sending the frame, the box's reply delay, the reply on the wire, then the settle and the
// pause that every read ends with.
inline double ReadExchangeMs(bool wireDelay) {
    namespace emu = klt::emu;
    namespace proto = klt::proto;
    return emu::wireMs(emu::kReadFrameBytes, wireDelay) + emu::kReadReplyDelayMs +
           emu::wireMs(emu::kReadReplyBytes, wireDelay) + proto::kSettleMs + proto::kAfterReadPauseMs;
}

// Sending the frame, the box's reply delay and the acknowledgement on the wire, but no less
// than the settle; then the quiet gap after the answer.
inline double WriteExchangeMs(bool wireDelay) {
    namespace emu = klt::emu;
    namespace proto = klt::proto;
    return std::max<double>(proto::kSettleMs, emu::ackCompleteMs(emu::kWriteAckDelayMs, wireDelay)) +
           proto::kAfterAnswerGapMs;
}

// The same write when every acknowledgement's read runs to its time-out, as it did while a
// two-byte answer was read as three bytes.
inline double FullTimeoutWriteExchangeMs(bool wireDelay) {
    namespace emu = klt::emu;
    namespace proto = klt::proto;
    return std::max<double>(proto::kSettleMs + proto::kTimeoutMs,
                            emu::ackCompleteMs(emu::kWriteAckDelayMs, wireDelay));
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

// The emulator that sits next to the running benchmark in bin/.
inline std::string EmulatorPath() {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "sensor-emulator";
    std::string path(self, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "sensor-emulator";
}

class Emulator {
public:
    Emulator() = default;
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;
    ~Emulator() { stop(); }

    // device receives the path the emulator serves.
    bool start(bool wireDelay, const std::string& logPath, std::string& device) {
        int out[2];
        if (::pipe(out) != 0)
            return false;
        int in[2];
        if (::pipe(in) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Commands ("silent", "awake", ...) reach it on its standard input.
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[0]);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        const std::string program = EmulatorPath();
        std::vector<std::string> args{program};
        if (!wireDelay)
            args.push_back("--no-wire-delay");
        if (!logPath.empty()) {
            args.push_back("--log");
            args.push_back(logPath);
        }
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(in[0]);
        commands_ = in[1];
        if (spawned != 0) {
            std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(spawned));
            ::close(out[0]);
            pid_ = -1;
            return false;
        }
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            device += c;
        ::close(out[0]);
        return !device.empty();
    }

    // One command line for the emulator, as its --help lists them.
    bool command(const std::string& line) {
        const std::string text = line + "\n";
        return commands_ >= 0 &&
               ::write(commands_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    void stop() {
        if (commands_ >= 0) {
            ::close(commands_);
            commands_ = -1;
        }
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int commands_ = -1;
};

} // namespace klt::bench
