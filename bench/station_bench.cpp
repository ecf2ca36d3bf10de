// station-bench: the production station's throughput against emulated boxes whose sensors are
// swapped the moment each unit ends: one box alone, then four at once in the same run, and one
// unit's time against the protocol's floor for read, write, store and read-back.
#include "bench/BenchEmulator.h"
#include "files/ParameterFile.h"
#include "link/Protocol.h"
#include "model/FactorySensor.h"
#include "model/RegisterMap.h"
#include "station/Station.h"
#include "tools/boxmodel/EmulatorTiming.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace proto = klt::proto;
namespace emu = klt::emu;

// What one unit must spend against the emulator: the full read on connecting, the 42 writes,
// the EEPROM command with the box's store time, and the full read that verifies.
double UnitFloorMs() {
    // A full read is kRegisterCount + 1 exchanges, each after the bulk-read pause, plus six more
    // exchanges without a pause; one unit pays for it twice, once on connecting and once to
    // verify.
    const double readExchange = klt::bench::ReadExchangeMs(true);
    const double readAll =
        (proto::kRegisterCount + 1) * (proto::kBulkReadPauseMs + readExchange) + 6 * readExchange;
    // One write exchange per register, with no pause between them.
    const double writeAll = proto::kRegisterCount * klt::bench::WriteExchangeMs(true);
    // The store costs whichever is longer, the settle time or the emulator's answer to the EEPROM
    // command, plus the gap that follows every answer.
    const double store = std::max<double>(proto::kSettleMs, emu::ackCompleteMs(emu::kEepromStoreMs, true)) +
                         proto::kAfterAnswerGapMs;
    return 2 * readAll + writeAll + store;
}

// PerHour scales the unit count to an hour: for example, 3 units in 60 s gives 3 * 3600 / 60 =
// 180. It gives 0 when no time was measured.
struct Run {
    double seconds = 0;        // from the start to the last verdict
    std::vector<double> units; // each unit's own seconds
    int failed = 0;
    double PerHour() const { return seconds > 0 ? units.size() * 3600.0 / seconds : 0; }
};

// boxes boxes, unitsPerBox sensors on each, the next one put on as soon as a verdict comes.
bool Measure(int boxes, int unitsPerBox, const klt::station::BatchFile& file, Run& run) {
    // Box b starts with serial 40000000 + b * 1000, and each swap adds the box's finished count.
    // The serials stay distinct across boxes while unitsPerBox is below 1000.
    std::vector<std::unique_ptr<klt::bench::Emulator>> emulators;
    std::vector<std::string> ports;
    for (int box = 0; box < boxes; ++box) {
        emulators.push_back(std::make_unique<klt::bench::Emulator>());
        std::string device;
        // An emulator that fails to start ends the run before any station exists; the emulators
        // already started are released with the vector.
        if (!emulators.back()->start(true, {}, device))
            return false;
        emulators.back()->command("insert " + std::to_string(40000000 + box * 1000));
        ports.push_back(device);
    }
    std::mutex mutex;
    std::condition_variable done;
    std::vector<int> finished(static_cast<std::size_t>(boxes), 0);
    int total = 0;
    klt::station::Listener listener;
    // The handler takes the mutex because main waits on the same counters under it. Skipped units
    // are neither counted nor swapped.
    listener.unitFinished = [&](const klt::station::UnitResult& unit) {
        if (unit.verdict == klt::station::Verdict::Skipped)
            return;
        const std::size_t box =
            static_cast<std::size_t>(std::find(ports.begin(), ports.end(), unit.port) - ports.begin());
        const std::lock_guard lock(mutex);
        run.units.push_back(unit.seconds);
        run.failed += unit.verdict == klt::station::Verdict::Fail;
        // next counts the verdicts on this box. With unitsPerBox 3, the first verdict inserts
        // serial +1 and the second inserts +2. The third leaves the box as it is.
        const int next = ++finished[box];
        if (next < unitsPerBox) {
            // The swap as a fixture's handler would make it: off and the next one on at once.
            emulators[box]->command("pull");
            emulators[box]->command("insert " +
                                    std::to_string(40000000 + static_cast<int>(box) * 1000 + next));
        }
        ++total;
        done.notify_all();
    };
    // The clock starts before the station is built, so setting it up counts toward the run's
    // seconds.
    const auto start = std::chrono::steady_clock::now();
    klt::station::Station station(file, ports, {}, listener);
    station.Start();
    {
        std::unique_lock lock(mutex);
        // The predicate also covers a notify that came before the wait began, as well as spurious
        // wake-ups.
        done.wait(lock, [&] { return total >= boxes * unitsPerBox; });
    }
    // The time is taken before StopAll and Wait, so shutting the station down is not counted.
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    station.StopAll();
    station.Wait();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Any argument other than --units N prints the usage. --help and -h exit with 0 and anything
    // else with 2.
    int units = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--units" && i + 1 < argc) {
            units = std::atoi(argv[++i]);
        } else {
            std::puts("Usage: station-bench [--units N]\n"
                      "Runs the production station against one emulated box, then against four at once,\n"
                      "N sensors on each (default 3), swapping each sensor as its verdict comes; prints\n"
                      "sensors per hour of both, their ratio, and the median unit against the protocol's\n"
                      "floor for read, write, store and read-back.");
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    // atoi gives 0 for text that is not a number, so this check also rejects such input.
    if (units < 1) {
        std::fputs("station-bench: --units needs a number of at least 1\n", stderr);
        return 2;
    }
    // The batch is the factory registers with the length set to 1250. It is written to a file
    // named after the process id and removed right after loading, whether or not the load
    // succeeded.
    klt::RegisterValues values = klt::FactorySensorRegisters();
    values[klt::LengthReg] = 1250;
    klt::FileRegisters registers{};
    std::copy(values.begin(), values.end(), registers.begin());
    const auto built = klt::BuildParameterFile("bench", {2026, 12, 14}, registers);
    const std::string path = "/tmp/station-bench-" + std::to_string(::getpid()) + ".vqm";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(built.bytes.data()),
               static_cast<std::streamsize>(built.bytes.size()));
    std::string why;
    const auto file = klt::station::LoadBatchFile(path, why);
    std::remove(path.c_str());
    if (!file) {
        std::fprintf(stderr, "station-bench: %s\n", why.c_str());
        return 1;
    }

    Run alone;
    Run four;
    // The four-box run starts only if the single box succeeded, and a failure in either is
    // reported as the emulator not starting.
    if (!Measure(1, units, *file, alone) || !Measure(4, units, *file, four)) {
        std::fprintf(stderr, "station-bench: the sensor emulator did not start (expected at %s)\n",
                     klt::bench::EmulatorPath().c_str());
        return 1;
    }
    const double floorMs = UnitFloorMs();
    // Median works in seconds, as the listener records them; multiplying by 1000 gives ms to
    // compare with the floor.
    const double unitMs = klt::bench::Median(alone.units) * 1000;
    const double ratio = four.PerHour() / alone.PerHour();
    std::printf("one box alone: %d sensors in %.1f s, %.0f per hour, %d failed\n", units, alone.seconds,
                alone.PerHour(), alone.failed);
    std::printf("four boxes:    %d sensors in %.1f s, %.0f per hour, %d failed\n", 4 * units, four.seconds,
                four.PerHour(), four.failed);
    std::printf("unit alone:    measured %.1f ms  floor %.1f ms (read, write, store, read-back)  ratio %.3f  "
                "(goal <= 1.05)\n",
                unitMs, floorMs, unitMs / floorMs);
    std::printf("unit of four:  median %.1f ms  ratio to the floor %.3f\n",
                klt::bench::Median(four.units) * 1000, klt::bench::Median(four.units) * 1000 / floorMs);
    std::printf("four boxes / one box alone, sensors per hour: %.2f (goal >= 3.8)\n", ratio);
    // The exit status is 1 if any unit of either run failed, even when all the timings are
    // printed.
    return alone.failed + four.failed == 0 ? 0 : 1;
}
