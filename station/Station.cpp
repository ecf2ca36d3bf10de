/*
 * Runs a programming station with one Worker per port, each on its own thread. A worker opens its
 * port, polls for a sensor, and writes the batch file's registers while keeping the sensor's
 * identity. It then stores them in EEPROM, compares the read-back with what was written, and waits
 * for the sensor to be removed. Station shares stop_, the factory numbers that passed, the port
 * statuses and the counters; the last three are guarded by mutex_. Workers report through Tell and
 * Finished, which call the listener after the lock is released, on the worker's thread. StopAll
 * only sets stop_; Wait joins the threads, and the destructor does both.
 */
#include "station/Station.h"

#include "connection/Connection.h"
#include "connection/WriteReports.h"
#include "link/LinkOwner.h"
#include "link/Protocol.h"
#include "link/SensorContact.h"
#include "link/SerialCom.h"
#include "model/KeptIdentity.h"
#include "model/RegisterMap.h"
#include "station/StationTexts.h"

#include <cctype>
#include <charconv>
#include <csignal>
#include <ctime>
#include <random>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace klt::station {

namespace {

using SteadyClock = std::chrono::steady_clock;

double SecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// "COM3" as the number 3; 0 for anything else.
std::uint8_t ComPortNumber(const std::string& port) {
    // "COM3" and "com3" both give 3; "COM", "COM0", "COM256" and "COM3a" give 0, since the number
    // must fill the rest of the name and lie in 1 to 255.
    if (port.size() < 4 || std::toupper(static_cast<unsigned char>(port[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(port[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(port[2])) != 'M')
        return 0;
    int number = 0;
    const auto [end, error] = std::from_chars(port.data() + 3, port.data() + port.size(), number);
    if (error != std::errc() || end != port.data() + port.size() || number < 1 || number > 255)
        return 0;
    return static_cast<std::uint8_t>(number);
}

} // namespace

// One port: its link, its connection and the thread that runs them. Everything here but
// confirmed_ is touched by that thread alone.
class Station::Worker : private ConnectionListener {
public:
    // Members are built in declaration order, so directory_ exists before com_ receives it and
    // owner_ before connection_; reordering these fields would hand both constructors unbuilt
    // objects.
    Worker(Station& station, std::size_t index)
        : station_(station), index_(index), com_(systemClock(), platformSerialFactory(), directory_),
          connection_(owner_, this) {
        status_.port = station.ports_[index];
        owner_.SetLink(&com_);
        // A transfer ends after the register on the line when the operator stops, and tells
        // the panel how far it got.
        com_.SetTransferObserver([this](char kind, int done, int) {
            // Kind 'W' reports registers written; any other kind that arrives while the phase is
            // Storing is shown as Verifying. Returning false once stop_ is set ends the transfer.
            if (kind == 'W')
                Show(Phase::Writing, done);
            else if (status_.phase == Phase::Storing)
                Show(Phase::Verifying);
            return !station_.stop_;
        });
        com_.SetRetryObserver([this](const TAnalogCom::Retry& retry) {
            // Each retry whose answer also went missing adds one to lostTwice_, which Finish
            // copies into the unit's result.
            if (!retry.answered)
                ++lostTwice_;
        });
    }
    ~Worker() override {
        // Joining here keeps the thread from outliving the members that Run uses.
        if (thread_.joinable())
            thread_.join();
    }

    void Start() {
        // The thread captures this, so a worker must not move once started; workers_ holds them
        // through unique_ptr.
        thread_ = std::thread([this] { Run(); });
    }
    void Join() {
        if (thread_.joinable())
            thread_.join();
    }
    // The only member touched from other threads, which is why confirmed_ is atomic.
    void Confirm() { confirmed_ = true; }

private:
    // Yes is an operator's press, Gone means the sensor left or was swapped, and Stop means stop_
    // was set.
    enum class Go { Yes, Gone, Stop };

    void Run();
    bool OpenPort();
    bool WaitForSensor();
    void ProgramUnit();
    void WaitForRemoval(std::int32_t factoryNumber);
    Go WaitForGo(std::int32_t factoryNumber);
    bool SensorStillThere(std::int32_t factoryNumber);
    // Sleeps in small steps so that Stop all is heard at once; false when it was.
    bool Pause(std::chrono::milliseconds time);

    void Show(Phase phase, int written = 0) {
        status_.phase = phase;
        status_.written = written;
        // A stopped port keeps saying what its last sensor holds.
        if (phase != Phase::Failed && phase != Phase::PortGone && phase != Phase::Stopped)
            status_.reason.clear();
        station_.Tell(status_);
    }
    void Finish(UnitResult result);
    const ParameterImageCells& Image() const { return com_.ParameterImage; }
    int Language() const { return station_.options_.language; }

    // ConnectionListener: the poll found a sensor and reads it now.
    void Connecting() override {
        // The unit's seconds and its lost answers are counted from the moment its read begins.
        unitStart_ = SteadyClock::now();
        lostTwice_ = 0;
        Show(Phase::Reading);
    }

    Station& station_;
    std::size_t index_;
    PortDirectory directory_; // of this port alone: the ports' threads share no map of names
    TAnalogCom com_;
    LinkOwner owner_;
    Connection connection_;
    std::thread thread_;
    std::atomic<bool> confirmed_{false};
    PortStatus status_;
    SteadyClock::time_point unitStart_ = SteadyClock::now();
    // Taken from the connection state for each unit, and replaced whenever a presence check has to
    // wake the box again.
    bool securityBitOk_ = false;
    bool opened_ = false;
    int lostTwice_ = 0;
};

bool Station::Worker::Pause(std::chrono::milliseconds time) {
    // For one second this sleeps up to 100 times 10 ms; it returns false if stop_ is set at the
    // end, even when the full time passed.
    const auto end = SteadyClock::now() + time;
    while (!station_.stop_ && SteadyClock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !station_.stop_;
}

bool Station::Worker::OpenPort() {
    const std::string& port = status_.port;
    // "demo" opens number 0 without any serial port. Every other name needs a nonzero number, or
    // com_.Open is never called.
    if (port == "demo")
        return com_.Open(0, proto::kBaud, proto::kTimeoutMs);
#ifdef _WIN32
    const std::uint8_t number = ComPortNumber(port);
#else
    // Outside Windows a COM-style name is refused with 0; any other path gets its number from this
    // port's own directory.
    const std::uint8_t number = ComPortNumber(port) ? 0 : directory_.numberFor(port);
#endif
    return number != 0 && com_.Open(number, proto::kBaud, proto::kTimeoutMs);
}

void Station::Worker::Run() {
#ifndef _WIN32
    // Ctrl+C and SIGTERM belong to the program's main thread, which asks every port to stop;
    // here they would only break a port's wait for its answer in the middle of an exchange.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // Blocks the signals for this thread only; the main thread still receives them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
#endif
    Show(Phase::Opening);
    // Retries the open once a second until it works or stop_ is set; opened_ remembers whether it
    // ever worked.
    while (!station_.stop_ && !(opened_ = OpenPort())) {
        status_.reason = texts::CannotOpen(status_.port, Language());
        Show(Phase::PortGone);
        Pause(std::chrono::seconds(1));
    }
    while (!station_.stop_) {
        if (!WaitForSensor())
            break;
        ProgramUnit();
    }
    // Only a port that was opened and is still open gets TakeLeave.
    if (opened_ && com_.IsOpen())
        TakeLeave(com_);
    Show(Phase::Stopped);
}

// Returns true only for a connected sensor that answered with a factory number of 0 or more; it
// returns false only when stop_ is set.
bool Station::Worker::WaitForSensor() {
    status_.factoryNumber.reset();
    Show(Phase::Waiting);
    while (!station_.stop_) {
        connection_.Poll();
        const ConnectionState& state = connection_.State();
        if (state.SensorConnected && state.LastFactoryNumber >= 0)
            return true;
        if (!com_.IsOpen() && !com_.DemoMode()) {
            // The vanished-port message is told once, not again on every poll.
            if (status_.phase != Phase::PortGone) {
                status_.reason = texts::PortVanished(status_.port, Language());
                Show(Phase::PortGone);
            }
        } else if (status_.phase != Phase::Waiting) {
            // Back, or a read that broke off as the sensor was pulled: nothing was written.
            Show(Phase::Waiting);
        }
        Pause(station_.options_.pollInterval);
    }
    return false;
}

void Station::Worker::ProgramUnit() {
    UnitResult result;
    result.port = status_.port;
    result.before = Image();
    // The number comes from the image that the poll has just read.
    const std::int32_t factoryNumber = Image()[FactoryNumberReg].value;
    result.factoryNumber = factoryNumber;
    status_.factoryNumber = factoryNumber;
    if (com_.DeviceIdentity.valid)
        result.firmware = com_.DeviceIdentity.value;
    securityBitOk_ = connection_.State().SecurityBitOk;

    // A number that passed earlier in this run is recorded as Skipped and untouched unless
    // programAgain is set. A press (Yes) still programs it.
    if (station_.PassedBefore(factoryNumber) && !station_.options_.programAgain) {
        Show(Phase::AlreadyPassed);
        UnitResult skipped = result;
        skipped.verdict = Verdict::Skipped;
        skipped.untouched = true;
        skipped.reason = texts::AlreadyPassed(Language());
        station_.Finished(skipped);
        const Go go = WaitForGo(factoryNumber);
        // Gone forgets the sensor, so the next one is read in full; Stop returns without
        // forgetting it.
        if (go == Go::Gone)
            connection_.ForgetSensor();
        if (go != Go::Yes)
            return;
    } else if (station_.options_.confirmEach) {
        Show(Phase::Confirm);
        const Go go = WaitForGo(factoryNumber);
        if (go == Go::Gone)
            connection_.ForgetSensor();
        if (go != Go::Yes)
            return;
    }
    // stop_ can be set while no wait ran, as when neither branch above applied.
    if (station_.stop_)
        return;

    RegisterValues sensor{};
    RegisterValues file{};
    for (int reg = 0; reg < kRegisterCount; ++reg) {
        sensor[static_cast<std::size_t>(reg)] = (*result.before)[static_cast<std::size_t>(reg)].value;
        file[static_cast<std::size_t>(reg)] = station_.file_.registers[static_cast<std::size_t>(reg)];
    }
    // The plan is built from the sensor's values and the file's values; its registers, not the
    // file's, are the ones written.
    const KeptIdentityDownload plan = KeepIdentity(sensor, file);
    if (!plan.Possible()) {
        // The sensor's calibration belongs to its own output type: nothing is written.
        result.untouched = true;
        result.after = result.before;
        result.reason = texts::OutputTypeDiffers(plan.outputTypeDiffers, Language());
        Finish(std::move(result));
        WaitForRemoval(factoryNumber);
        return;
    }

    // The hook is optional; whatever it returns is kept in the result as openId.
    if (station_.listener_.unitStarting) {
        UnitStart start{status_.port, factoryNumber, result.firmware, *result.before};
        result.openId = station_.listener_.unitStarting(start);
    }
    Show(Phase::Writing, 0);
    FileRegisters registers{};
    std::copy(plan.registers.begin(), plan.registers.end(), registers.begin());
    if (!connection_.Download(registers)) {
        // The download clears the image; what the sensor holds follows from where it stopped.
        const std::optional<StoppedWrite>& stop = connection_.State().LastStoppedWrite;
        const std::size_t confirmed = stop ? stop->confirmed : 0;
        ParameterImageCells after = *result.before;
        // With confirmed = 5, registers 0 to 4 take the written values as valid, and register 5
        // becomes unknown unless the operator stopped, in which case it keeps its old value. Every
        // later register keeps what it held before.
        for (std::size_t reg = 0; reg < static_cast<std::size_t>(kRegisterCount); ++reg) {
            if (reg < confirmed)
                after[reg] = RegisterCell{registers[reg], true};
            else if (reg == confirmed && !station_.stop_)
                after[reg] = RegisterCell{}; // its answer was lost or refused: unknown
        }
        result.after = after;
        result.stopped = station_.stop_;
        result.reason = station_.stop_
                            ? texts::StoppedWhileWriting(static_cast<int>(confirmed), Language())
                            : report::DownloadStopped(static_cast<int>(confirmed),
                                                      stop ? stop->outcome : TAnalogCom::Outcome::Lost,
                                                      kRegisterCount, Language());
        Finish(std::move(result));
        WaitForRemoval(factoryNumber);
        return;
    }

    Show(Phase::Storing);
    TAnalogCom::Outcome storeOutcome = TAnalogCom::Outcome::Lost;
    // After the store, the image is what gets compared with the written registers.
    const bool stored = connection_.StoreInEeprom(&storeOutcome);
    const ParameterImageCells& readBack = Image();
    int firstMissing = 0;
    // firstMissing is the first invalid cell, e.g. 10 when cells 0 to 9 are valid; result.after is
    // set only for a complete read-back.
    while (firstMissing < kRegisterCount && readBack[static_cast<std::size_t>(firstMissing)].valid)
        ++firstMissing;
    if (firstMissing == kRegisterCount)
        result.after = readBack;
    // Only the first problem is reported, in this order: the store failed, then the read-back is
    // incomplete, then the lowest register that differs.
    if (!stored) {
        result.reason = report::StoreNotDone(storeOutcome, Language());
    } else if (firstMissing < kRegisterCount) {
        result.stopped = station_.stop_;
        result.reason = station_.stop_ ? texts::StoppedBeforeVerify(Language())
                                       : texts::ReadBackBroke(firstMissing, Language());
    } else {
        for (int reg = 0; reg < kRegisterCount; ++reg) {
            const std::int32_t wanted = registers[static_cast<std::size_t>(reg)];
            const std::int32_t got = readBack[static_cast<std::size_t>(reg)].value;
            if (wanted != got) {
                result.reason = texts::ReadsOtherValue(reg, got, wanted, Language());
                break;
            }
        }
    }
    // A unit passes only with no reason set; FirstPass adds its number, and its return value is
    // not used.
    if (result.reason.empty()) {
        result.verdict = Verdict::Pass;
        station_.FirstPass(factoryNumber);
    }
    Finish(std::move(result));
    WaitForRemoval(factoryNumber);
}

void Station::Worker::Finish(UnitResult result) {
    // The time runs from Connecting, so it covers the read, any wait for a press, the write, the
    // store and the verify.
    result.seconds = SecondsSince(unitStart_);
    result.answersLostTwice = lostTwice_;
    status_.reason = result.reason;
    Show(result.verdict == Verdict::Pass ? Phase::Passed : Phase::Failed);
    station_.Finished(result);
}

Station::Worker::Go Station::Worker::WaitForGo(std::int32_t factoryNumber) {
    // A press made before the sensor was there is no go for it.
    confirmed_ = false;
    auto nextLook = SteadyClock::now() + station_.options_.pollInterval;
    while (!station_.stop_) {
        // exchange uses up the press, so one press gives one Yes.
        if (confirmed_.exchange(false))
            return Go::Yes;
        // The button is checked every 10 ms, but presence only once per poll interval, because
        // each look is an exchange on the link.
        if (SteadyClock::now() >= nextLook) {
            if (!SensorStillThere(factoryNumber))
                return Go::Gone;
            nextLook = SteadyClock::now() + station_.options_.pollInterval;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Go::Stop;
}

void Station::Worker::WaitForRemoval(std::int32_t factoryNumber) {
    // Stops looking once the sensor is gone or stop_ is set; the sensor is forgotten in both
    // cases.
    while (Pause(station_.options_.pollInterval))
        if (!SensorStillThere(factoryNumber))
            break;
    // The next sensor starts clean: read in full, whatever number it answers with.
    connection_.ForgetSensor();
}

bool Station::Worker::SensorStillThere(std::int32_t factoryNumber) {
    const auto session = owner_.Begin("presence");
    // A session that cannot open counts as the sensor being gone.
    if (!session)
        return false;
    TAnalogCom& com = session.Com();
    if (!SensorAnswers(com, securityBitOk_)) {
        // A box that lost its power comes back asleep: wake it before calling the sensor gone.
        securityBitOk_ = WakeAndUnlock(com);
        if (!SensorAnswers(com, securityBitOk_))
            return false;
    }
    // Another sensor swapped in between two looks: the one that was here is gone.
    return com.ParameterImage[FactoryNumberReg].value == factoryNumber;
}

// A status exists for every port from the start, so Statuses has an entry per port even before
// Start.
Station::Station(BatchFile file, std::vector<std::string> ports, Options options, Listener listener)
    : file_(std::move(file)), ports_(std::move(ports)), options_(options), listener_(std::move(listener)),
      batchId_(NewBatchId()) {
    for (const std::string& port : ports_) {
        PortStatus status;
        status.port = port;
        statuses_.push_back(status);
    }
}

Station::~Station() {
    StopAll();
    Wait();
}

void Station::Start() {
    // Set before any thread starts, so Count measures from here.
    started_ = SteadyClock::now();
    for (std::size_t index = 0; index < ports_.size(); ++index)
        workers_.push_back(std::make_unique<Worker>(*this, index));
    for (const auto& worker : workers_)
        worker->Start();
}

void Station::StopAll() {
    // Workers see the flag at their next check: in Pause, in their loops, or in the transfer
    // observer after the register on the line.
    stop_ = true;
}

void Station::Wait() {
    for (const auto& worker : workers_)
        worker->Join();
}

void Station::Confirm(std::size_t port) {
    // A port out of range does nothing, and before Start every port is out of range.
    if (port < workers_.size())
        workers_[port]->Confirm();
}

void Station::ConfirmAll() {
    for (const auto& worker : workers_)
        worker->Confirm();
}

std::vector<PortStatus> Station::Statuses() const {
    std::lock_guard lock(mutex_);
    return statuses_;
}

Counters Station::Count() const {
    std::lock_guard lock(mutex_);
    Counters counters = counters_;
    // Zero seconds until Start has built the workers.
    counters.seconds = workers_.empty() ? 0 : SecondsSince(started_);
    return counters;
}

bool Station::FirstPass(std::int32_t factoryNumber) {
    std::lock_guard lock(mutex_);
    // Returns true only the first time a number passes.
    return passed_.insert(factoryNumber).second;
}

bool Station::PassedBefore(std::int32_t factoryNumber) const {
    std::lock_guard lock(mutex_);
    return passed_.count(factoryNumber) != 0;
}

void Station::Tell(const PortStatus& status) {
    {
        std::lock_guard lock(mutex_);
        // Statuses are matched by port name, so a port listed twice updates every entry with that
        // name.
        for (PortStatus& known : statuses_)
            if (known.port == status.port)
                known = status;
    }
    if (listener_.statusChanged)
        listener_.statusChanged(status);
}

void Station::Finished(const UnitResult& result) {
    {
        std::lock_guard lock(mutex_);
        // Skipped and any other verdict change neither counter.
        if (result.verdict == Verdict::Pass)
            ++counters_.passed;
        else if (result.verdict == Verdict::Fail)
            ++counters_.failed;
    }
    if (listener_.unitFinished)
        listener_.unitFinished(result);
}

// The UTC time to the second in ISO 8601 form, a hyphen, then four lower-case hex digits from
// random_device.
std::string NewBatchId() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char time[32];
    std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::random_device random;
    char tail[8];
    std::snprintf(tail, sizeof tail, "%04x", static_cast<unsigned>(random() & 0xFFFF));
    return std::string(time) + "-" + tail;
}

// Fixed lower-case names for each phase; a value outside the enum gives an empty string.
const char* PhaseName(Phase phase) {
    switch (phase) {
    case Phase::Opening:
        return "opening";
    case Phase::PortGone:
        return "port-gone";
    case Phase::Waiting:
        return "waiting";
    case Phase::Reading:
        return "reading";
    case Phase::AlreadyPassed:
        return "already-passed";
    case Phase::Confirm:
        return "confirm";
    case Phase::Writing:
        return "writing";
    case Phase::Storing:
        return "storing";
    case Phase::Verifying:
        return "verifying";
    case Phase::Passed:
        return "pass";
    case Phase::Failed:
        return "fail";
    case Phase::Stopped:
        return "stopped";
    }
    return "";
}

} // namespace klt::station
