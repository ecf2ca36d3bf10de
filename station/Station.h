#pragma once

#include "model/ImageTypes.h"
#include "station/BatchFile.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A production station: several programmer boxes at once, each on a port of its own, each
// programming one sensor after another with the batch's file. Every port runs on a thread of
// its own with its own link and connection, so that a slow, silent or vanished box never holds
// another. Plain C++ (the standard library's threads): the window and the command-line tool
// both run it.
namespace klt::station {

enum class Phase {
    Opening,       // the port is being opened
    PortGone,      // the port cannot be opened, or vanished; it is tried again
    Waiting,       // no sensor on the box
    Reading,       // a sensor answered; it is read in full
    AlreadyPassed, // this factory number passed in this batch: waits for removal or a confirmation
    Confirm,       // "confirm each sensor": waits for the operator
    Writing,       // the file's registers go out: written of kRegisterCount
    Storing,       // the EEPROM command
    Verifying,     // the sensor is read back
    Passed,        // waits for the sensor to be removed
    Failed,        // waits for the sensor to be removed
    Stopped,       // Stop all ended this port
};

struct PortStatus {
    std::string port;
    Phase phase = Phase::Opening;
    int written = 0;
    std::optional<std::int32_t> factoryNumber;
    // Why a unit failed, or why the port is gone; empty otherwise.
    std::string reason;
};

// What is known when a unit's first change is about to reach the sensor.
struct UnitStart {
    std::string port;
    std::int32_t factoryNumber = 0;
    std::optional<std::int64_t> firmware; // the identity the sensor gave
    ParameterImageCells before{};
};

enum class Verdict { Pass, Fail, Skipped };

// One sensor the station dealt with.
struct UnitResult {
    std::string port;
    std::optional<std::int32_t> factoryNumber;
    std::optional<std::int64_t> firmware;
    Verdict verdict = Verdict::Fail;
    // One line: why it failed; what a skipped one is waiting for.
    std::string reason;
    // From the sensor's first answer to the end of its read-back.
    double seconds = 0;
    // Nothing reached the sensor (another output type, a stop before the first write).
    bool untouched = false;
    // Stop all ended it before it was done.
    bool stopped = false;
    // Answers the link asked for twice and still did not get while this unit ran: a sensor
    // pulled, or a box or computer that stalled past the answer's window.
    int answersLostTwice = 0;
    std::optional<ParameterImageCells> before;
    // As read back; as far as it is known when the unit failed.
    std::optional<ParameterImageCells> after;
    // What UnitStarting returned for it; empty when nothing was written.
    std::string openId;
};

struct Options {
    // Each sensor waits for Confirm() before it is written.
    bool confirmEach = false;
    // A sensor whose factory number passed in this batch is programmed again without asking.
    bool programAgain = false;
    // 0 English, 1 German: the words of the reasons.
    int language = 0;
    // Between two looks for a sensor arriving or leaving.
    std::chrono::milliseconds pollInterval{250};
};

// Told from the ports' threads, one call at a time per port and in that port's order; calls of
// different ports may come at once.
struct Listener {
    std::function<void(const PortStatus&)> statusChanged;
    // Right before the first write reaches the sensor; returns the id of a record opened for it.
    std::function<std::string(const UnitStart&)> unitStarting;
    std::function<void(const UnitResult&)> unitFinished;
};

struct Counters {
    int passed = 0;
    int failed = 0;
    // Since Start(), for the rate per hour.
    double seconds = 0;
    double PerHour() const { return seconds > 0 ? (passed + failed) * 3600.0 / seconds : 0; }
};

class Station {
public:
    // ports: device paths (COM1 ... on Windows), or "demo".
    Station(BatchFile file, std::vector<std::string> ports, Options options, Listener listener);
    ~Station(); // stops and joins every port
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    void Start();
    // Every port ends after the exchange on its line: a sensor being written is left with
    // what it confirmed, and fails saying so. Returns at once; Wait() joins.
    void StopAll();
    void Wait();
    bool Stopping() const { return stop_; }

    // The operator's go for the sensor waiting on this port (Confirm or AlreadyPassed).
    void Confirm(std::size_t port);
    // The same for every port that waits.
    void ConfirmAll();

    const BatchFile& File() const { return file_; }
    const std::string& BatchId() const { return batchId_; }
    std::size_t PortCount() const { return ports_.size(); }
    std::vector<PortStatus> Statuses() const;
    Counters Count() const;

private:
    class Worker;
    friend class Worker;

    // True when the factory number had not passed before; it counts as passed from now on.
    bool FirstPass(std::int32_t factoryNumber);
    bool PassedBefore(std::int32_t factoryNumber) const;
    void Tell(const PortStatus& status);
    void Finished(const UnitResult& result);

    BatchFile file_;
    std::vector<std::string> ports_;
    Options options_;
    Listener listener_;
    std::string batchId_;
    std::atomic<bool> stop_{false};
    std::chrono::steady_clock::time_point started_;

    mutable std::mutex mutex_;
    std::vector<PortStatus> statuses_;
    std::set<std::int32_t> passed_;
    Counters counters_;
    std::vector<std::unique_ptr<Worker>> workers_;
};

// "2026-12-14T11:30:05Z-3f9a": the start's UTC time and a random tail, unique across stations.
std::string NewBatchId();

const char* PhaseName(Phase phase);

} // namespace klt::station
