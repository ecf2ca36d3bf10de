#pragma once

#include "CommandLine.h"
#include "PtyDevice.h"
#include "StateFile.h"
#include "TrafficLog.h"
#include "tools/boxmodel/Faults.h"
#include "tools/boxmodel/FrameParser.h"
#include "tools/boxmodel/ProgrammerBox.h"
#include "tools/boxmodel/SensorModel.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace klt::emu {

// Serves the box on a pseudo-terminal: one poll loop over the device and standard input,
// with a small queue of timed events for everything that happens later (a byte finishing
// its wire time, a delayed answer). No threads: the box is strictly sequential anyway.
class Server {
public:
    Server(const Options& options, SensorModel& sensor, ProgrammerBox& box, TrafficLog& log,
           std::optional<StateFile>& state);

    // Creates the device and the link; the device path is then slavePath().
    bool start(std::string& error);
    // Runs until stop() or a stop signal; returns the exit code.
    int run();
    // Removes the link and saves the state; safe to call more than once.
    void shutdown();

    // Applies one command; answer is the "ok ..." / "error: ..." line.
    bool apply(const Command& command, std::string& answer);
    const std::string& slavePath() const { return pty_.slavePath(); }

    // Async-signal-safe: asks the loop to end.
    static void requestStop();

private:
    using SteadyClock = std::chrono::steady_clock;

    double nowMs() const;
    void at(double timeMs, std::function<void()> action);
    void runDueEvents();
    void readDevice();
    void readStandardInput();
    void handleLine(const std::string& line);
    void noteHangUp();
    void recheckHangUp();
    void onFrame(const Frame& frame);
    void transmit(double startMs, std::vector<std::uint8_t> bytes);
    void deliver(const std::uint8_t* bytes, std::size_t count);
    bool plugIn(std::string& error);
    void unplug();
    void saveState();
    void logLine(double atMs, const std::string& text) { log_.write(atMs, text); }

    Options options_;
    SensorModel& sensor_;
    ProgrammerBox& box_;
    TrafficLog& log_;
    std::optional<StateFile>& state_;

    PtyDevice pty_;
    std::optional<DeviceLink> link_;
    FrameParser parser_;
    SteadyClock::time_point origin_ = SteadyClock::now();
    // Ordered by time; events at the same time keep the order they were queued in.
    std::multimap<double, std::function<void()>> events_;
    // When the receiving and the sending side of the line are free again.
    double rxFreeMs_ = 0.0;
    double txFreeMs_ = 0.0;
    // With no client on the slave the master reports a hang-up on every poll; it is then
    // left out of the poll until a client opens the device again.
    bool hungUp_ = false;
    double hangUpCheckMs_ = 0.0;
    bool stdinOpen_ = true;
    std::string stdinBuffer_;
    bool quit_ = false;
    bool shutDown_ = false;
};

} // namespace klt::emu
