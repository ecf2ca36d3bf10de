// The production station against emulated programmer boxes: sensors swapped in and out through
// the emulators' control input while every port programs on a thread of its own.
#include "support/EmulatorProcess.h"

#include "files/ParameterFile.h"
#include "model/FactorySensor.h"
#include "model/KeptIdentity.h"
#include "model/RegisterMap.h"
#include "station/BatchFile.h"
#include "station/Sha256.h"
#include "station/Station.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

using klt::station::Phase;
using klt::station::UnitResult;
using klt::station::Verdict;
using klt::test::EmulatorProcess;

namespace {

// A file saved from another sensor than any on the boxes (its own number and calibration), with
// values none of them holds: a longer rod and function 1 over all of it.
klt::FileRegisters BatchRegisters() {
    klt::RegisterValues values = klt::FactorySensorRegisters();
    values[klt::FactoryNumberReg] = 19990001;
    values[klt::LengthReg] = 1200;
    values[2] = 1200000;
    values[klt::Dac1MinReg] = 20;
    values[klt::Dac1MaxReg] = 24010;
    values[30] = 2500;
    klt::FileRegisters file{};
    std::copy(values.begin(), values.end(), file.begin());
    return file;
}

// The sensor an emulator's "insert NUMBER" plugs in: the default sensor with that number and a
// calibration a few codes off.
klt::RegisterValues InsertedSensor(std::int32_t number) {
    klt::RegisterValues values = klt::FactorySensorRegisters();
    values[klt::FactoryNumberReg] = number;
    values[klt::Dac1MinReg] += number % 7;
    values[klt::Dac1MaxReg] -= number % 11;
    values[klt::Dac2MinReg] += number % 5;
    values[klt::Dac2MaxReg] -= number % 13;
    return values;
}

klt::RegisterValues ExpectedAfter(std::int32_t number, const klt::FileRegisters& file) {
    klt::RegisterValues fileValues{};
    std::copy(file.begin(), file.end(), fileValues.begin());
    return klt::KeepIdentity(InsertedSensor(number), fileValues).registers;
}

QString WriteFile(const QTemporaryDir& dir, const klt::FileRegisters& registers,
                  const QString& name = "batch.vqm") {
    const auto built = klt::BuildParameterFile("batch", {2026, 12, 14}, registers);
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(reinterpret_cast<const char*>(built.bytes.data()), static_cast<qint64>(built.bytes.size()));
    return path;
}

QString Describe(const UnitResult& result) {
    return QStringLiteral("%1 #%2 %3 %4")
        .arg(QString::fromStdString(result.port))
        .arg(result.factoryNumber.value_or(-1))
        .arg(result.verdict == Verdict::Pass   ? "PASS"
             : result.verdict == Verdict::Fail ? "FAIL"
                                               : "SKIP")
        .arg(QString::fromStdString(result.reason));
}

// Emulators, a station on their ports, and what the station told.
class StationRig {
public:
    explicit StationRig(int boxes) {
        for (int box = 0; box < boxes; ++box)
            emulators_.push_back(std::make_unique<EmulatorProcess>());
    }

    // Every box starts with the sensor given for it (0: none).
    bool Start(const std::vector<std::int32_t>& sensors, QString& error) {
        for (std::size_t box = 0; box < emulators_.size(); ++box) {
            EmulatorProcess::Settings settings;
            if (sensors[box] != 0)
                settings.faults << QStringLiteral("insert %1").arg(sensors[box]);
            else
                settings.faults << QStringLiteral("pull");
            if (!emulators_[box]->start(settings)) {
                error = emulators_[box]->errorString();
                return false;
            }
        }
        return true;
    }

    bool Run(const QString& filePath, klt::station::Options options, QString& error) {
        std::string why;
        auto file = klt::station::LoadBatchFile(filePath.toStdString(), why);
        if (!file) {
            error = QString::fromStdString(why);
            return false;
        }
        std::vector<std::string> ports;
        for (const auto& emulator : emulators_)
            ports.push_back(emulator->devicePath().toStdString());
        klt::station::Listener listener;
        listener.unitFinished = [this](const UnitResult& result) {
            std::lock_guard lock(mutex_);
            results_.push_back(result);
        };
        listener.unitStarting = [this](const klt::station::UnitStart& start) {
            std::lock_guard lock(mutex_);
            ++started_;
            return "open-" + std::to_string(start.factoryNumber);
        };
        station_ = std::make_unique<klt::station::Station>(*file, ports, options, listener);
        station_->Start();
        return true;
    }

    std::vector<UnitResult> Results() const {
        std::lock_guard lock(mutex_);
        return results_;
    }
    std::vector<UnitResult> ResultsOf(std::size_t box) const {
        std::vector<UnitResult> mine;
        for (const UnitResult& result : Results())
            if (result.port == emulators_[box]->devicePath().toStdString())
                mine.push_back(result);
        return mine;
    }
    int Started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }
    klt::station::PortStatus Status(std::size_t box) const { return station_->Statuses().at(box); }

    // Waits, serving the test's own event loop, until the condition holds; the limit is far above
    // what any of these batches takes, and only ends a test that hangs.
    template <typename Condition> bool WaitFor(Condition condition, int limitMs = 120000) {
        const QDeadlineTimer deadline(limitMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(5);
        }
        return true;
    }

    // The next verdict on the box after `seen` results of it, skipped ones left out.
    std::optional<UnitResult> NextVerdict(std::size_t box, std::size_t seen) const {
        std::size_t count = 0;
        for (const UnitResult& result : ResultsOf(box)) {
            if (result.verdict == Verdict::Skipped)
                continue;
            if (count++ == seen)
                return result;
        }
        return std::nullopt;
    }

    // On a busy machine an answer can miss its window twice in a row; the link then gives up
    // and the unit fails, as it would on a plant's bench. The operator puts that sensor on
    // again: so does the test, counted and printed, at most kAllowedLosses times per program.
    // Any other failure fails the test.
    bool Allow(std::size_t box, const UnitResult& failed) {
        if (failed.verdict != Verdict::Fail || failed.answersLostTwice == 0 || failed.stopped ||
            allowed_ >= kAllowedLosses)
            return false;
        ++allowed_;
        qWarning("lost answers allowed: %s failed after %d answers lost twice; the sensor goes on again",
                 qPrintable(Describe(failed)), failed.answersLostTwice);
        Box(box).command("pull");
        if (!WaitFor([&] { return Status(box).phase == Phase::Waiting; }))
            return false;
        return Box(box).command(QStringLiteral("insert %1").arg(failed.factoryNumber.value_or(0)));
    }

    // Waits for the sensor now on the box to pass (after `seen` verdicts there), putting it on
    // again where the allowance lets it. why says what came instead.
    bool WaitForPass(std::size_t box, std::size_t& seen, QString& why) {
        for (;;) {
            if (!WaitFor([&] { return NextVerdict(box, seen).has_value(); })) {
                why = "no verdict";
                return false;
            }
            const UnitResult result = *NextVerdict(box, seen++);
            if (result.verdict == Verdict::Pass)
                return true;
            if (!Allow(box, result)) {
                why = Describe(result);
                return false;
            }
        }
    }

    static int Allowed() { return allowed_; }

    EmulatorProcess& Box(std::size_t box) { return *emulators_[box]; }
    klt::station::Station& Station() { return *station_; }

private:
    std::vector<std::unique_ptr<EmulatorProcess>> emulators_;
    std::unique_ptr<klt::station::Station> station_;
    mutable std::mutex mutex_;
    std::vector<UnitResult> results_;
    int started_ = 0;
    static constexpr int kAllowedLosses = 3;
    static inline int allowed_ = 0;
};

klt::RegisterValues RegistersOf(const klt::ParameterImageCells& cells) {
    klt::RegisterValues values{};
    for (int reg = 0; reg < klt::kRegisterCount; ++reg)
        values[static_cast<std::size_t>(reg)] = cells[static_cast<std::size_t>(reg)].value;
    return values;
}

// Register writes (0 to 41) among the frames the box received from log line `from` on.
int RegisterWrites(const EmulatorProcess& emulator, qsizetype from) {
    int writes = 0;
    for (const QString& frame : emulator.receivedSince(from)) {
        const QStringList words = frame.split(' ');
        if (words.size() == 2 && words[0] == "W" && words[1].toInt() < klt::kRegisterCount)
            ++writes;
    }
    return writes;
}

} // namespace

class TestStation : public QObject {
    Q_OBJECT

private slots:
    // Twelve sensors, three on each of four boxes, each swapped for the next as soon as its
    // panel shows the verdict: each passes with its own factory number and calibration and the
    // file's values.
    void batchOfTwelve_eachPassesWithItsOwnIdentity() {
        QTemporaryDir dir;
        const klt::FileRegisters file = BatchRegisters();
        const QString path = WriteFile(dir, file);
        StationRig rig(4);
        const auto number = [](std::size_t box, int turn) {
            return static_cast<std::int32_t>(31000100 + box * 10 + turn);
        };
        QString error;
        QVERIFY2(rig.Start({number(0, 0), number(1, 0), number(2, 0), number(3, 0)}, error),
                 qPrintable(error));
        QVERIFY2(rig.Run(path, {}, error), qPrintable(error));

        std::vector<int> turn(4, 0);
        std::vector<std::size_t> seen(4, 0);
        QString failure;
        const bool done = rig.WaitFor([&] {
            for (std::size_t box = 0; box < 4 && failure.isEmpty(); ++box) {
                const std::optional<UnitResult> verdict = rig.NextVerdict(box, seen[box]);
                if (!verdict)
                    continue;
                ++seen[box];
                if (verdict->verdict != Verdict::Pass) {
                    if (!rig.Allow(box, *verdict))
                        failure = Describe(*verdict);
                } else if (turn[box] < 2) {
                    // The operator takes the finished sensor off and plugs in the next one.
                    rig.Box(box).command("pull");
                    rig.Box(box).command(QStringLiteral("insert %1").arg(number(box, ++turn[box])));
                }
            }
            if (!failure.isEmpty())
                return true;
            int passed = 0;
            for (const UnitResult& result : rig.Results())
                passed += result.verdict == Verdict::Pass;
            return passed >= 12;
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        std::vector<UnitResult> results;
        for (const UnitResult& result : rig.Results())
            if (result.verdict == Verdict::Pass)
                results.push_back(result);
        QVERIFY2(done, qPrintable(QStringLiteral("only %1 sensors passed").arg(results.size())));
        rig.Station().StopAll();
        rig.Station().Wait();

        QCOMPARE(static_cast<int>(results.size()), 12);
        std::set<std::int32_t> numbers;
        for (std::size_t box = 0; box < 4; ++box) {
            std::vector<UnitResult> mine;
            for (const UnitResult& result : rig.ResultsOf(box))
                if (result.verdict == Verdict::Pass)
                    mine.push_back(result);
            QCOMPARE(static_cast<int>(mine.size()), 3);
            for (int turn = 0; turn < 3; ++turn) {
                const UnitResult& unit = mine[static_cast<std::size_t>(turn)];
                QCOMPARE(unit.factoryNumber.value_or(-1), number(box, turn));
                QVERIFY(unit.before && unit.after);
                QVERIFY2(RegistersOf(*unit.after) == ExpectedAfter(number(box, turn), file),
                         qPrintable(Describe(unit)));
                QCOMPARE(unit.openId, "open-" + std::to_string(number(box, turn)));
                QVERIFY(unit.seconds > 0);
                numbers.insert(*unit.factoryNumber);
            }
        }
        QCOMPARE(static_cast<int>(numbers.size()), 12);
        const klt::station::Counters counters = rig.Station().Count();
        QCOMPARE(counters.passed, 12);
        QVERIFY(counters.PerHour() > 0);
    }

    // Pulled while its registers go out: the sensor fails with what it holds (the registers it
    // confirmed, the one whose answer never came, the rest as they were), and the next sensor on
    // that box starts clean and passes.
    void sensorPulledMidWrite_failsWithTheKnownStateAndTheNextStartsClean() {
        QTemporaryDir dir;
        const klt::FileRegisters file = BatchRegisters();
        StationRig rig(1);
        QString error;
        QVERIFY2(rig.Start({31000201}, error), qPrintable(error));
        QVERIFY2(rig.Run(WriteFile(dir, file), {}, error), qPrintable(error));
        QVERIFY(rig.WaitFor(
            [&] { return rig.Status(0).phase == Phase::Writing && rig.Status(0).written >= 10; }));
        QVERIFY(rig.Box(0).command("pull"));
        QVERIFY(rig.WaitFor([&] { return !rig.Results().empty(); }));
        const UnitResult failed = rig.Results().front();
        QVERIFY2(failed.verdict == Verdict::Fail, qPrintable(Describe(failed)));
        QVERIFY2(failed.reason.find("hold the file's values") != std::string::npos &&
                     failed.reason.find("is unknown") != std::string::npos &&
                     failed.reason.find("hold their old values") != std::string::npos,
                 qPrintable(Describe(failed)));
        QVERIFY(failed.after);
        const klt::RegisterValues planned = ExpectedAfter(31000201, file);
        const klt::RegisterValues old = InsertedSensor(31000201);
        int confirmed = 0;
        while ((*failed.after)[static_cast<std::size_t>(confirmed)].valid &&
               (*failed.after)[static_cast<std::size_t>(confirmed)].value ==
                   planned[static_cast<std::size_t>(confirmed)] &&
               confirmed < klt::kRegisterCount)
            ++confirmed;
        QVERIFY2(confirmed >= 10, qPrintable(Describe(failed)));
        QVERIFY2(!(*failed.after)[static_cast<std::size_t>(confirmed)].valid,
                 "the register on the line is unknown");
        for (int reg = confirmed + 1; reg < klt::kRegisterCount; ++reg)
            QCOMPARE((*failed.after)[static_cast<std::size_t>(reg)].value,
                     old[static_cast<std::size_t>(reg)]);
        QVERIFY(rig.WaitFor([&] { return rig.Status(0).phase == Phase::Waiting; }));

        QVERIFY(rig.Box(0).command("insert 31000202"));
        std::size_t seen = 1;
        QVERIFY2(rig.WaitForPass(0, seen, error), qPrintable(error));
        QCOMPARE(RegistersOf(*rig.Results().back().after), ExpectedAfter(31000202, file));
    }

    // A sensor that passed comes back on another box: it is not written again until the
    // operator confirms it.
    void sensorSeenTwice_isProgrammedOnceUnlessConfirmed() {
        QTemporaryDir dir;
        StationRig rig(2);
        QString error;
        QVERIFY2(rig.Start({31000301, 0}, error), qPrintable(error));
        QVERIFY2(rig.Run(WriteFile(dir, BatchRegisters()), {}, error), qPrintable(error));
        std::size_t seen = 0;
        QVERIFY2(rig.WaitForPass(0, seen, error), qPrintable(error));
        const int started = rig.Started();
        QVERIFY(rig.Box(0).command("pull"));

        const qsizetype logBefore = rig.Box(1).logLines().size();
        QVERIFY(rig.Box(1).command("insert 31000301"));
        QVERIFY(rig.WaitFor([&] { return rig.Status(1).phase == Phase::AlreadyPassed; }));
        // Long enough for a write to have started had the station meant one.
        QThread::msleep(1000);
        QCOMPARE(RegisterWrites(rig.Box(1), logBefore), 0);
        QCOMPARE(rig.Started(), started);
        QVERIFY(rig.ResultsOf(1).size() == 1 && rig.ResultsOf(1).front().verdict == Verdict::Skipped);

        rig.Station().Confirm(1);
        std::size_t seenOnSecond = 0;
        QVERIFY2(rig.WaitForPass(1, seenOnSecond, error), qPrintable(error));
        QVERIFY(RegisterWrites(rig.Box(1), logBefore) >= klt::kRegisterCount);
    }

    // Stop all while four sensors are being written: each port ends after the register on its
    // line; nothing more goes out, and each sensor's verdict names what it holds.
    void stopAll_endsEveryPortAfterItsExchange() {
        QTemporaryDir dir;
        StationRig rig(4);
        QString error;
        QVERIFY2(rig.Start({31000401, 31000402, 31000403, 31000404}, error), qPrintable(error));
        QVERIFY2(rig.Run(WriteFile(dir, BatchRegisters()), {}, error), qPrintable(error));
        // A box whose unit failed on a lost answer before the stop has nothing to show here.
        std::vector<bool> lostEarly(4, false);
        QVERIFY(rig.WaitFor([&] {
            for (std::size_t box = 0; box < 4; ++box)
                if (!(rig.Status(box).phase == Phase::Writing && rig.Status(box).written >= 3) &&
                    rig.ResultsOf(box).empty())
                    return false;
            return true;
        }));
        rig.Station().StopAll();
        rig.Station().Wait();
        for (std::size_t box = 0; box < 4; ++box) {
            QCOMPARE(rig.Status(box).phase, Phase::Stopped);
            // A unit before the stopped one can only have failed on lost answers.
            const std::vector<UnitResult> mine = rig.ResultsOf(box);
            QVERIFY(!mine.empty());
            for (std::size_t earlier = 0; earlier + 1 < mine.size(); ++earlier)
                QVERIFY2(rig.Allow(box, mine[earlier]), qPrintable(Describe(mine[earlier])));
            const UnitResult& unit = mine.back();
            if (!unit.stopped && rig.Allow(box, unit))
                continue;
            QVERIFY2(unit.verdict == Verdict::Fail && unit.stopped, qPrintable(Describe(unit)));
            // The registers the verdict names as written are exactly those the box received; the
            // rest kept what the sensor had.
            const int confirmed = RegisterWrites(rig.Box(box), 0);
            QVERIFY2(unit.reason.find("registers 0 to " + std::to_string(confirmed - 1) + " hold") !=
                         std::string::npos,
                     qPrintable(Describe(unit)));
            const klt::RegisterValues planned = ExpectedAfter(*unit.factoryNumber, BatchRegisters());
            const klt::RegisterValues old = InsertedSensor(*unit.factoryNumber);
            for (int reg = 0; reg < klt::kRegisterCount; ++reg)
                QCOMPARE((*unit.after)[static_cast<std::size_t>(reg)].value,
                         (reg < confirmed ? planned : old)[static_cast<std::size_t>(reg)]);
            // Nothing goes out once the port has ended.
            const qsizetype lines = rig.Box(box).logLines().size();
            QThread::msleep(300);
            QCOMPARE(rig.Box(box).logLines().size(), lines);
        }
    }

    // A file for another output type than the sensor's: refused before anything is written; and
    // a box whose adapter is pulled says so while the other goes on.
    void outputTypeDiffersAndVanishedPort_failOnlyWhereTheyHappen() {
        QTemporaryDir dir;
        klt::FileRegisters file = BatchRegisters();
        // Output 1 as 0-10 V where the sensors have 4-20 mA.
        file[klt::SensorSetupReg] = (file[klt::SensorSetupReg] & ~(0xF << 16)) | (3 << 16);
        StationRig rig(2);
        QString error;
        QVERIFY2(rig.Start({31000501, 0}, error), qPrintable(error));
        QVERIFY2(rig.Run(WriteFile(dir, file), {}, error), qPrintable(error));
        QVERIFY(rig.WaitFor([&] { return !rig.Results().empty(); }));
        const UnitResult refused = rig.Results().front();
        QVERIFY2(refused.verdict == Verdict::Fail && refused.untouched, qPrintable(Describe(refused)));
        QVERIFY2(refused.reason.starts_with("output type differs (output 1)"), qPrintable(Describe(refused)));
        QCOMPARE(RegisterWrites(rig.Box(0), 0), 0);
        QCOMPARE(rig.Started(), 0);
        // It stays red while the sensor is on the box.
        QThread::msleep(800);
        QCOMPARE(rig.Status(0).phase, Phase::Failed);

        QVERIFY(rig.Box(1).command("unplug"));
        QVERIFY(rig.WaitFor([&] { return rig.Status(1).phase == Phase::PortGone; }));
        QVERIFY2(rig.Status(1).reason.find("is gone") != std::string::npos, rig.Status(1).reason.c_str());
        QVERIFY(rig.Box(0).command("pull"));
        QVERIFY(rig.WaitFor([&] { return rig.Status(0).phase == Phase::Waiting; }));
        QVERIFY(rig.Box(1).command("replug"));
        QVERIFY(rig.WaitFor([&] { return rig.Status(1).phase == Phase::Waiting; }));
    }

    // A damaged file never reaches a port.
    void damagedFile_isRefusedWithItsReason() {
        QTemporaryDir dir;
        const QString path = WriteFile(dir, BatchRegisters());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        bytes.truncate(bytes.size() - 20);
        file.resize(0);
        file.write(bytes);
        file.close();
        std::string error;
        QVERIFY(!klt::station::LoadBatchFile(path.toStdString(), error));
        QVERIFY2(error.find("batch.vqm: ") == 0 && error.size() > 12, error.c_str());
        QVERIFY(!klt::station::LoadBatchFile(dir.filePath("none.vqm").toStdString(), error));
        QCOMPARE(error, std::string("none.vqm: file not found"));
    }

    void cleanupTestCase() { qInfo("lost answers allowed: %d", StationRig::Allowed()); }

    void sha256_knownVectors() {
        const auto hex = [](const std::string& text) {
            return klt::station::Sha256Hex(
                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        };
        QCOMPARE(hex(""), std::string("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        QCOMPARE(hex("abc"), std::string("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        QCOMPARE(hex(std::string(1000, 'a')),
                 std::string("41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"));
    }
};

QTEST_GUILESS_MAIN(TestStation)
#include "tst_station.moc"
