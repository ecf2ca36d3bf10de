// link-bench: how close ReadAll and WriteAll over the real serial code come to the time the
// protocol itself needs against the sensor emulator.
#include "bench/BenchEmulator.h"
#include "link/AnalogCom.h"
#include "link/Protocol.h"
#include "tools/boxmodel/EmulatorTiming.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace proto = klt::proto;
namespace emu = klt::emu;

// What the protocol must spend against the emulator, whatever the program around it does.
struct Floor {
    // Passed both to the emulator's start and to the exchange-time helpers, so the floor and the
    // measured run always assume the same wire timing.
    bool wireDelay;

    double readExchange() const { return klt::bench::ReadExchangeMs(wireDelay); }
    double writeExchange() const { return klt::bench::WriteExchangeMs(wireDelay); }
    double fullTimeoutWriteExchange() const { return klt::bench::FullTimeoutWriteExchangeMs(wireDelay); }
    // Registers 0 to 41 and the identity, each after the bulk pause; then six extras.
    double readAll() const {
        // Each of the kRegisterCount + 1 bulk reads pays the pause and one exchange, and the six
        // extras pay the exchange alone. With 42 registers, for example, that is 43 pauses and 49
        // exchanges.
        return (proto::kRegisterCount + 1) * (proto::kBulkReadPauseMs + readExchange()) + 6 * readExchange();
    }
    // Every register is written once, with no pause in between. The floor assumes each answer
    // arrives on time and nothing is sent twice.
    double writeAll() const { return proto::kRegisterCount * writeExchange(); }
    // This counts the same writes, each priced at its full time-out. It serves only as a second
    // reference in the printout, not in the ratio.
    double fullTimeoutWriteAll() const { return proto::kRegisterCount * fullTimeoutWriteExchange(); }
};

using klt::bench::Emulator;
using klt::bench::EmulatorPath;

// Uses the steady clock, so changes to the system time cannot stretch or shrink a run. The result
// says nothing about success; the caller must check ok.
double timedMs(const std::function<bool()>& run, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Shown for any argument not recognised. The exit code is 0 only for --help or -h and 2 otherwise.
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
            // atoi returns 0 for text that is not a number, and the check below rejects that value
            // as well as negatives.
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

    // Lives until main returns, so the emulator keeps answering through every timed run.
    Emulator emulator;
    std::string device;
    if (!emulator.start(wireDelay, logPath, device)) {
        std::fprintf(stderr, "link-bench: the sensor emulator did not start (expected at %s)\n",
                     EmulatorPath().c_str());
        return 1;
    }
    klt::TAnalogCom com;
    std::int32_t code = proto::kCommandValue;
    // Opening the device, waking the programmer and writing the command value to the security bit
    // all happen before any timing, so setup never counts toward the measured times.
    if (!com.OpenDevice(device, proto::kBaud, proto::kTimeoutMs) || !com.WakeProgrammer() ||
        !com.WriteRegister(proto::SecurityBitAddress, code)) {
        std::fprintf(stderr, "link-bench: cannot talk to the emulator on %s\n", device.c_str());
        return 1;
    }

    std::vector<double> readTimes;
    std::vector<double> writeTimes;
    // ReadAll and WriteAll alternate on the same open link. Any failure ends the program with exit
    // code 1, so the medians only ever hold successful runs.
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
    const double readMs = klt::bench::Median(readTimes);
    const double writeMs = klt::bench::Median(writeTimes);
    // A ratio of 1.000 means the link ran at the protocol's floor. For example, 1100 ms measured
    // against a 1000 ms floor gives 1.100, that is 10% spent beyond the protocol.
    const double readRatio = readMs / floor.readAll();
    const double writeRatio = writeMs / floor.writeAll();
    std::printf("link against the sensor emulator, %d run(s), wire time %s\n", runs,
                wireDelay ? "on" : "off");
    std::printf("ReadAll:  measured %8.1f ms  floor %8.1f ms  ratio %.3f\n", readMs, floor.readAll(),
                readRatio);
    std::printf("WriteAll: measured %8.1f ms  floor %8.1f ms  ratio %.3f\n", writeMs, floor.writeAll(),
                writeRatio);
    // The parts of one write are printed so a slow run can be traced. The settle and the gap are
    // shown for reference only and are not added into the floor here.
    std::printf("          floor per write %.2f ms: frame on the wire %.2f, box's delay %.2f, answer on the "
                "wire %.2f (together no less than the %u ms settle), gap %u\n",
                floor.writeExchange(), emu::wireMs(emu::kWriteFrameBytes, wireDelay), emu::kWriteAckDelayMs,
                emu::wireMs(emu::kAckBytes, wireDelay), proto::kSettleMs, proto::kAfterAnswerGapMs);
    std::printf("          waiting out every time-out instead: floor %8.1f ms; measured is %.3f of that\n",
                floor.fullTimeoutWriteAll(), writeMs / floor.fullTimeoutWriteAll());
    // A retry costs a whole exchange more; when none was needed the ratio is the link's own.
    std::printf("retries: %llu (frames sent twice because their answer went astray)\n",
                static_cast<unsigned long long>(com.Retries()));
    // The larger of the two ratios is printed last, as the usage text promises.
    std::printf("overhead ratio: %.3f\n", std::max(readRatio, writeRatio));
    return 0;
}
