// sensortest-bench: how many readings a second the sensor test's plot takes from the sensor
// emulator, next to what the read exchange allows (the loop's settle, the frame and reply on
// the wire, the read's own settle and pause).
#include "app/SensorTestDlg.h"
#include "bench/BenchEmulator.h"
#include "connectionthread/ConnectionThread.h"
#include "link/AnalogCom.h"
#include "link/Protocol.h"
#include "widgets/LiveChart.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace proto = klt::proto;
using Clock = std::chrono::steady_clock;

// Shown for any argument not recognised. The exit code is 0 only for --help or -h and 2 otherwise.
void usage() {
    std::puts("Usage: sensortest-bench [--seconds N] [--log FILE]\n"
              "Starts the sensor emulator beside this program, runs the sensor test window's reading\n"
              "loop against it for N seconds (default 15) through the real serial code, and prints\n"
              "the readings per second next to what the read exchange allows. The window is drawn\n"
              "off screen unless QT_QPA_PLATFORM says otherwise. The last line is the ratio.\n"
              "--log FILE keeps the emulator's traffic log.");
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 15;
    std::string logPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            // atoi returns 0 for text that is not a number, and the check below rejects that
            // value.
            seconds = std::atoi(argv[++i]);
        } else if (arg == "--log" && i + 1 < argc) {
            logPath = argv[++i];
        } else {
            usage();
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    if (seconds < 2) {
        std::fputs("sensortest-bench: --seconds needs a number of at least 2\n", stderr);
        return 2;
    }
    // Set before QApplication is constructed, because the platform is chosen then. A value the
    // caller already set is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    klt::bench::Emulator emulator;
    std::string device;
    if (!emulator.start(true, logPath, device)) {
        std::fprintf(stderr, "sensortest-bench: the sensor emulator did not start (expected at %s)\n",
                     klt::bench::EmulatorPath().c_str());
        return 1;
    }
    // Held in a unique_ptr because ownership moves to the connection thread through SetLink. Until
    // then, the reference lets the comparison loop use the link directly.
    auto owned = std::make_unique<klt::TAnalogCom>();
    klt::TAnalogCom& com = *owned;
    if (!com.OpenDevice(device, proto::kBaud, proto::kTimeoutMs) || !com.WakeProgrammer()) {
        std::fprintf(stderr, "sensortest-bench: cannot talk to the emulator on %s\n", device.c_str());
        return 1;
    }
    // The same readings without the window, for comparison: what the link and the emulator
    // deliver on this machine right now.
    double linkAloneMs = 0;
    {
        // The comparison loop does what the plot's loop does per reading: a settle and purge, then
        // one read of the magnet register.
        constexpr int kLinkReadings = 60;
        klt::RegisterCell cell{};
        const auto start = Clock::now();
        for (int i = 0; i < kLinkReadings; ++i) {
            com.SettleAndPurge();
            if (!com.ReadRegister(proto::Magnet1Address, cell)) {
                std::fputs("sensortest-bench: a reading failed\n", stderr);
                return 1;
            }
        }
        // This is the mean time per reading. For example, 60 readings in 3000 ms give 50 ms.
        linkAloneMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kLinkReadings;
    }

    TSensorTestDlg dialog(0);
    // Each entry is the time a point was added to the plot's series.
    std::vector<Clock::time_point> arrivals;
    std::int32_t lowest = 0;
    std::int32_t highest = 0;
    QObject::connect(dialog.Series(), &klt::ChartLine::pointAdded, [&](int index) {
        arrivals.push_back(Clock::now());
        const auto value = static_cast<std::int32_t>(dialog.Series()->at(index).y());
        // At the second arrival, the first real reading, lowest and highest are reset to that
        // value. Whatever the starting point left in them is therefore discarded.
        lowest = arrivals.size() == 2 ? value : std::min(lowest, value);
        highest = arrivals.size() == 2 ? value : std::max(highest, value);
    });
    // Presses Quit after the chosen number of seconds. This is what ends the reading loop that Run
    // drives.
    QTimer::singleShot(seconds * 1000, &dialog, &TSensorTestDlg::QuitClick);
    // The window's way: the readings run on the connection's own thread.
    klt::ConnectionThread connection(klt::ConnectionThread::Mode::OwnThread);
    connection.SetLink(std::move(owned));
    // The series' pointAdded signal reaches the lambda above while this runs.
    dialog.Run(connection);

    // The first point is the loop's starting point, not a reading.
    if (arrivals.size() < 3) {
        std::fputs("sensortest-bench: too few readings arrived\n", stderr);
        return 1;
    }
    // The span runs from the first real reading to the last, so it covers arrivals.size() - 2
    // intervals.
    const double spanMs = std::chrono::duration<double, std::milli>(arrivals.back() - arrivals[1]).count();
    // Intervals per second: for example, 32 arrivals give 30 intervals, and over 3000 ms that is
    // 10 readings a second.
    const double measured = double(arrivals.size() - 2) * 1000.0 / spanMs;
    // Wire delay is true here because the emulator was started with it on.
    const double periodMs = proto::kSettleMs + klt::bench::ReadExchangeMs(true);
    const double allowed = 1000.0 / periodMs;
    std::printf("sensor test against the sensor emulator, %zu readings in %.1f s, magnet from %d to %d um\n",
                arrivals.size() - 1, spanMs / 1000.0, lowest, highest);
    std::printf("plot:       %6.2f readings/s  (%.2f ms each)\n", measured, 1000.0 / measured);
    std::printf("link alone: %6.2f readings/s  (%.2f ms each, the same loop without the window)\n",
                1000.0 / linkAloneMs, linkAloneMs);
    std::printf("allowed:    %6.2f readings/s  (%.2f ms each: settle, frame, reply, settle, pause)\n",
                allowed, periodMs);
    // Equals the plot's rate divided by the link-alone rate. A value of 1.000 means the window
    // costs nothing beyond the bare link.
    std::printf("plot against link alone: %.3f\n", measured * linkAloneMs / 1000.0);
    // This compares the plot's rate with what one settle plus one read exchange allows.
    std::printf("ratio: %.3f\n", measured / allowed);
    return 0;
}
