// link-bench: how close ReadAll and WriteAll over the real serial code come to the time the
// protocol itself needs against the sensor emulator.
#include "link/AnalogCom.h"
#include "link/Protocol.h"
#include "tools/sensor-emulator/EmulatorTiming.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace proto = klt::proto;
namespace emu = klt::emu;

// What the protocol must spend against the emulator, whatever the program around it does.
struct Floor {
    bool wireDelay;

    // Sending the frame, the box's reply delay, the reply on the wire, then the settle and
    // the pause that every read ends with.
    double readExchange() const {
        return emu::wireMs(emu::kReadFrameBytes, wireDelay) + emu::kReadReplyDelayMs +
               emu::wireMs(emu::kReadReplyBytes, wireDelay) + proto::kSettleMs + proto::kAfterReadPauseMs;
    }
    // Sending the frame, the box's reply delay and the acknowledgement on the wire, but no
    // less than the settle; then the quiet gap after the answer.
    double writeAnswerMs() const { return emu::ackCompleteMs(emu::kWriteAckDelayMs, wireDelay); }
    double writeExchange() const {
        return std::max<double>(proto::kSettleMs, writeAnswerMs()) + proto::kAfterAnswerGapMs;
    }
    // The same write when every acknowledgement's read runs to its time-out, as it did while
    // a two-byte answer was read as three bytes.
    double fullTimeoutWriteExchange() const {
        return std::max<double>(proto::kSettleMs + proto::kTimeoutMs, writeAnswerMs());
    }
    // Registers 0 to 41 and the identity, each after the bulk pause; then six extras.
    double readAll() const {
        return (proto::kRegisterCount + 1) * (proto::kBulkReadPauseMs + readExchange()) + 6 * readExchange();
    }
    double writeAll() const { return proto::kRegisterCount * writeExchange(); }
    double fullTimeoutWriteAll() const { return proto::kRegisterCount * fullTimeoutWriteExchange(); }
};

std::string emulatorPath() {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "sensor-emulator";
    std::string path(self, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "sensor-emulator";
}

class Emulator {
public:
    ~Emulator() { stop(); }

    bool start(bool wireDelay, const std::string& logPath, std::string& device) {
        int out[2];
        if (::pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        const std::string program = emulatorPath();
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
        if (spawned != 0) {
            std::fprintf(stderr, "link-bench: cannot start %s: %s\n", program.c_str(),
                         std::strerror(spawned));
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

    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

double timedMs(const std::function<bool()>& run, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

void usage() {
    std::puts("Usage: link-bench [--runs N] [--no-wire-delay] [--log FILE]\n"
              "Starts the sensor emulator beside this program, runs ReadAll and WriteAll through the\n"
              "serial link on the real clock, and prints each time next to the protocol's floor.\n"
              "With several runs the median counts. The last line is the larger ratio.\n"
              "--log FILE keeps the emulator's traffic log, to see where time went.");
}

} // namespace

int main(int argc, char** argv) {
    int runs = 1;
    bool wireDelay = true;
    std::string logPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--no-wire-delay") {
            wireDelay = false;
        } else if (arg == "--log" && i + 1 < argc) {
            logPath = argv[++i];
        } else {
            usage();
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    if (runs < 1) {
        std::fputs("link-bench: --runs needs a number of at least 1\n", stderr);
        return 2;
    }

    Emulator emulator;
    std::string device;
    if (!emulator.start(wireDelay, logPath, device)) {
        std::fprintf(stderr, "link-bench: the sensor emulator did not start (expected at %s)\n",
                     emulatorPath().c_str());
        return 1;
    }
    klt::TAnalogCom com;
    std::int32_t code = proto::kCommandValue;
    if (!com.OpenDevice(device, proto::kBaud, proto::kTimeoutMs) || !com.WakeProgrammer() ||
        !com.WriteRegister(proto::SecurityBitAddress, code)) {
        std::fprintf(stderr, "link-bench: cannot talk to the emulator on %s\n", device.c_str());
        return 1;
    }

    std::vector<double> readTimes;
    std::vector<double> writeTimes;
    for (int run = 0; run < runs; ++run) {
        bool ok = false;
        readTimes.push_back(timedMs([&] { return com.ReadAll(); }, ok));
        if (!ok) {
            std::fputs("link-bench: ReadAll failed\n", stderr);
            return 1;
        }
        writeTimes.push_back(timedMs([&] { return com.WriteAll(); }, ok));
        if (!ok) {
            std::fputs("link-bench: WriteAll failed\n", stderr);
            return 1;
        }
    }

    const Floor floor{wireDelay};
    const double readMs = median(readTimes);
    const double writeMs = median(writeTimes);
    const double readRatio = readMs / floor.readAll();
    const double writeRatio = writeMs / floor.writeAll();
    std::printf("link against the sensor emulator, %d run(s), wire time %s\n", runs,
                wireDelay ? "on" : "off");
    std::printf("ReadAll:  measured %8.1f ms  floor %8.1f ms  ratio %.3f\n", readMs, floor.readAll(),
                readRatio);
    std::printf("WriteAll: measured %8.1f ms  floor %8.1f ms  ratio %.3f\n", writeMs, floor.writeAll(),
                writeRatio);
    std::printf("          floor per write %.2f ms: frame on the wire %.2f, box's delay %.2f, answer on the "
                "wire %.2f (together no less than the %u ms settle), gap %u\n",
                floor.writeExchange(), emu::wireMs(emu::kWriteFrameBytes, wireDelay), emu::kWriteAckDelayMs,
                emu::wireMs(emu::kAckBytes, wireDelay), proto::kSettleMs, proto::kAfterAnswerGapMs);
    std::printf("          waiting out every time-out instead: floor %8.1f ms; measured is %.3f of that\n",
                floor.fullTimeoutWriteAll(), writeMs / floor.fullTimeoutWriteAll());
    std::printf("overhead ratio: %.3f\n", std::max(readRatio, writeRatio));
    return 0;
}
