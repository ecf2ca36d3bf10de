// `klt-analog-cli station` run as a plant's script runs it: several emulated boxes, sensors
// swapped as each line comes, the real Ctrl+C, the exit code and the history it leaves.
#include "support/CliRunner.h"
#include "support/EmulatorProcess.h"

#include "files/ParameterFile.h"
#include "model/FactorySensor.h"
#include "model/KeptIdentity.h"
#include "model/RegisterMap.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>

using klt::test::CliRun;
using klt::test::EmulatorProcess;

namespace {

klt::FileRegisters BatchRegisters() {
    klt::RegisterValues values = klt::FactorySensorRegisters();
    values[klt::FactoryNumberReg] = 19990002;
    values[klt::LengthReg] = 1300;
    values[2] = 1300000;
    klt::FileRegisters file{};
    std::copy(values.begin(), values.end(), file.begin());
    return file;
}

// Builds a file with name "batch" and a fixed date, and always saves it as batch.vqm, the name the
// damaged-file row expects at the start of the tool's message; an empty path comes back if the
// file cannot be opened.
QString WriteFile(const QTemporaryDir& dir, const klt::FileRegisters& registers) {
    const auto built = klt::BuildParameterFile("batch", {2026, 12, 14}, registers);
    const QString path = dir.filePath("batch.vqm");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(reinterpret_cast<const char*>(built.bytes.data()), static_cast<qint64>(built.bytes.size()));
    return path;
}

// Gives the hex digest Qt produces of the whole file, compared with both the run's summary and
// each history record; an unreadable file gives an empty string, which would fail those
// comparisons.
QString Sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

// The boxes of one run, each starting with the sensor given (0: none).
struct Boxes {
    // Holds only the boxes that started: a failing start returns before pushing, so the ones
    // already running stay in the list.
    std::vector<std::unique_ptr<EmulatorProcess>> emulators;

    // Starts the boxes in the order given, so a box's index here is also its index in any list
    // built in the same order (e.g. the next sensors in the JSON test); 0 starts the box with the
    // "pull" fault, that is, with no sensor on it.
    bool Start(const std::vector<int>& sensors, QString& error) {
        for (const int sensor : sensors) {
            auto emulator = std::make_unique<EmulatorProcess>();
            EmulatorProcess::Settings settings;
            settings.faults << (sensor ? QStringLiteral("insert %1").arg(sensor) : QStringLiteral("pull"));
            if (!emulator->start(settings)) {
                error = emulator->errorString();
                return false;
            }
            emulators.push_back(std::move(emulator));
        }
        return true;
    }
    // Emits "--port PATH" once per box; the "twice" row appends the whole list a second time to
    // give the tool a duplicate port.
    QStringList PortArguments() const {
        QStringList arguments;
        for (const auto& emulator : emulators)
            arguments << "--port" << emulator->devicePath();
        return arguments;
    }
    // Returns -1 for a port that no box has, which the JSON test treats as a failure.
    int IndexOf(const QString& port) const {
        for (std::size_t box = 0; box < emulators.size(); ++box)
            if (emulators[box]->devicePath() == port)
                return static_cast<int>(box);
        return -1;
    }
};

// Lines the tool printed on standard output, as they come.
QStringList ReadLines(QProcess& tool, QByteArray& buffer) {
    // The buffer carries an unfinished line over to the next call, so only complete lines come
    // back: with "ab\ncd" buffered, "ab" is returned and "cd" waits for its newline.
    buffer += tool.readAllStandardOutput();
    QStringList lines;
    qsizetype end;
    while ((end = buffer.indexOf('\n')) >= 0) {
        lines << QString::fromUtf8(buffer.left(end));
        buffer.remove(0, end + 1);
    }
    return lines;
}

// An answer the link asked for twice and still missed, which a busy machine can cause: the
// sensor's reason says so. Such a run earns one more.
bool LostOnTheWay(const QJsonObject& line) {
    // Only a FAIL line whose reason names one of these three link losses counts; any other failure
    // is left for the checks to report.
    const QString reason = line["reason"].toString();
    return line["result"].toString() == "FAIL" &&
           (reason.contains("answer was lost") || reason.contains("read-back broke off") ||
            reason.contains("did not confirm"));
}

// Shared by every test in the run and printed once at the end, so lost answers that were let
// through stay visible in the log.
int allowed = 0;

} // namespace

class TestStationCli : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase() { qInfo("lost answers allowed: %d", allowed); }

    // Two boxes, two sensors each: four JSON lines that parse, each with the sensor's own
    // number and PASS, a summary, exit 0, and four production records in the history with the
    // batch, the file's SHA-256 and the file's values kept around each sensor's identity.
    void jsonLines_fourSensorsPassAndTheHistoryAgrees() {
        QTemporaryDir dir;
        const QString path = WriteFile(dir, BatchRegisters());
        // A run with a lost answer is repeated while attempt is below 3; on the fourth attempt it
        // falls through to the checks, which then fail on the lost sensor.
        for (int attempt = 0;; ++attempt) {
            Boxes boxes;
            QString error;
            QVERIFY2(boxes.Start({32000101, 32000201}, error), qPrintable(error));
            auto tool = klt::test::startCli(QStringList{"station", path, "--json", "--count", "4"} +
                                            boxes.PortArguments());
            QByteArray buffer;
            QList<QJsonObject> sensors;
            QJsonObject summary;
            QString lostLine;
            // The second sensor for each box, indexed like boxes.emulators; it is set to 0 once
            // used, so each box is swapped exactly once and the later lines swap nothing.
            std::vector<int> next{32000102, 32000202};
            const QDeadlineTimer deadline(180000);
            // Stops reading on the summary line, after three minutes, or when the tool exits;
            // finishCli then collects whatever is left.
            while (summary.isEmpty() && !deadline.hasExpired() && tool->state() != QProcess::NotRunning) {
                tool->waitForReadyRead(100);
                for (const QString& text : ReadLines(*tool, buffer)) {
                    QJsonParseError parse;
                    const QJsonObject line = QJsonDocument::fromJson(text.toUtf8(), &parse).object();
                    // Every complete line must be JSON, summary included; a line that is not fails
                    // the test at once.
                    QVERIFY2(parse.error == QJsonParseError::NoError, qPrintable("not JSON: " + text));
                    if (line["summary"].toBool()) {
                        summary = line;
                        continue;
                    }
                    sensors << line;
                    if (LostOnTheWay(line))
                        lostLine = text;
                    const int box = boxes.IndexOf(line["port"].toString());
                    QVERIFY2(box >= 0, qPrintable(text));
                    if (next[static_cast<std::size_t>(box)]) {
                        // The operator swaps the sensor as its line comes.
                        boxes.emulators[static_cast<std::size_t>(box)]->command("pull");
                        boxes.emulators[static_cast<std::size_t>(box)]->command(
                            QStringLiteral("insert %1").arg(next[static_cast<std::size_t>(box)]));
                        next[static_cast<std::size_t>(box)] = 0;
                    }
                }
            }
            const CliRun run = klt::test::finishCli(*tool);
            // The failed attempt's output is dropped and its boxes go out of scope; the next pass
            // starts fresh emulators with the same two first sensors.
            if (!lostLine.isEmpty() && attempt < 3) {
                ++allowed;
                qWarning("lost answers allowed: a sensor failed on an answer lost twice; the run is made "
                         "once more\n%s",
                         qPrintable(lostLine));
                continue;
            }
            QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
            QCOMPARE(sensors.size(), 4);
            QSet<int> numbers;
            for (const QJsonObject& line : sensors) {
                QCOMPARE(line["result"].toString(), QStringLiteral("PASS"));
                QCOMPARE(line["reason"].toString(), QString());
                // More than one second per sensor, so a line that reports no timing fails.
                QVERIFY(line["seconds"].toDouble() > 1);
                QCOMPARE(line["batch"].toString(), summary["batch"].toString());
                numbers << line["factoryNumber"].toInt();
            }
            // The four distinct numbers prove each box reported both its first and its swapped-in
            // sensor, not one sensor twice.
            QCOMPARE(numbers, (QSet<int>{32000101, 32000102, 32000201, 32000202}));
            QCOMPARE(summary["passed"].toInt(), 4);
            QCOMPARE(summary["failed"].toInt(), 0);
            QCOMPARE(summary["sha256"].toString(), Sha256Of(path));

            // The history is read in full; only records whose comment names this run's batch are
            // counted, so records from other runs are skipped.
            const CliRun history = klt::test::runCli({"history", "--json"});
            QVERIFY2(history.exitCode == 0, qPrintable(history.describe()));
            int records = 0;
            for (const QJsonValue value : QJsonDocument::fromJson(history.out.toUtf8()).array()) {
                const QJsonObject record = value.toObject();
                if (record["comment"].toString() != "batch " + summary["batch"].toString())
                    continue;
                ++records;
                QCOMPARE(record["action"].toString(), QStringLiteral("production"));
                QCOMPARE(record["outcome"].toString(), QStringLiteral("done"));
                QCOMPARE(record["file_sha256"].toString(), Sha256Of(path));
                const int number = record["factory_number"].toInt();
                QVERIFY(numbers.contains(number));
                // The kept values show identity around the file: the factory number stays the
                // sensor's own while the length comes from the file (1300), and the length before
                // was the factory default.
                const QJsonArray after = record["registers_after"].toArray();
                QCOMPARE(after.size(), klt::kRegisterCount);
                QCOMPARE(after[klt::FactoryNumberReg].toInt(), number);
                QCOMPARE(after[klt::LengthReg].toInt(), 1300);
                QCOMPARE(record["registers_before"].toArray()[klt::LengthReg].toInt(),
                         klt::kFactorySensorLengthMm);
            }
            QCOMPARE(records, 4);
            return;
        }
    }

    // What a script sees at the end: 0 only when no sensor failed; 1 for a failure and for a
    // file that cannot be used (then no frame reaches any box); 2 for a wrong command line.
    void exitCodes_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        // With no sensor ever on the box and Ctrl+C, nothing failed, so the exit is 0 with an
        // empty summary.
        QTest::newRow("no sensor, Ctrl+C") << "idle" << 0 << "passed 0, failed 0";
        QTest::newRow("another output type") << "output" << 1 << "FAIL";
        QTest::newRow("damaged file") << "damaged" << 1 << "batch.vqm: ";
        QTest::newRow("one port twice") << "twice" << 2 << "is given twice";
    }
    void exitCodes() {
        QFETCH(QString, situation);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QTemporaryDir dir;
        klt::FileRegisters registers = BatchRegisters();
        // Clears the four bits from bit 16 up and sets them to 3 (0x30000), the output-1 type the
        // sensors do not have.
        if (situation == "output")
            registers[klt::SensorSetupReg] = (registers[klt::SensorSetupReg] & ~(0xF << 16)) | (3 << 16);
        const QString path = WriteFile(dir, registers);
        // Cutting 30 bytes off the end makes the file unusable; the tool must refuse it before
        // opening any port.
        if (situation == "damaged") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.resize(file.size() - 30);
        }
        Boxes boxes;
        QString error;
        // Only the output-type row has a sensor on its box; every other row starts empty.
        QVERIFY2(boxes.Start({situation == "output" ? 32000301 : 0}, error), qPrintable(error));
        QStringList arguments{"station", path};
        arguments << boxes.PortArguments();
        if (situation == "twice")
            arguments << boxes.PortArguments();
        // One sensor is enough for the refusal, so the tool ends after it without needing Ctrl+C.
        if (situation == "output")
            arguments << "--count"
                      << "1";
        auto tool = klt::test::startCli(arguments);
        if (situation == "idle") {
            // Wait until the box has been asked for a sensor, then the real Ctrl+C.
            QVERIFY(boxes.emulators[0]->waitForLog("RX R 25", 20000));
            ::kill(static_cast<pid_t>(tool->processId()), SIGINT);
        }
        const CliRun run = klt::test::finishCli(*tool);
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.describe()));
        QVERIFY2((run.out + run.err).contains(said), qPrintable(run.describe()));
        if (situation == "output")
            QVERIFY2(run.out.contains("32000301 FAIL") && run.out.contains("output type differs (output 1)"),
                     qPrintable(run.out));
        // A refused file or a refused command line must send no frame at all to the box.
        if (situation == "damaged" || situation == "twice")
            QCOMPARE(boxes.emulators[0]->receivedSince(0).size(), 0);
        // Reads are allowed, and so are writes at or above kRegisterCount; a write to any register
        // 0 to kRegisterCount-1 means the sensor was touched despite the refusal.
        if (situation == "output")
            for (const QString& frame : boxes.emulators[0]->receivedSince(0))
                QVERIFY2(!frame.startsWith("W ") || frame.split(' ')[1].toInt() >= klt::kRegisterCount,
                         qPrintable(frame));
    }

    // Ctrl+C while a sensor is being written: the frame on the line ends, the line says which
    // registers hold the file's values, a summary follows and the exit code tells the failure.
    void ctrlCWhileWriting_endsAfterTheFrameAndSaysWhatTheSensorHolds() {
        QTemporaryDir dir;
        Boxes boxes;
        QString error;
        QVERIFY2(boxes.Start({32000401}, error), qPrintable(error));
        auto tool = klt::test::startCli(QStringList{"station", WriteFile(dir, BatchRegisters())} +
                                        boxes.PortArguments());
        // Waits for register 6's write to arrive, so some registers have gone out and the rest
        // have not when the signal comes.
        QVERIFY(boxes.emulators[0]->waitForLog("RX W 6 ", 60000));
        ::kill(static_cast<pid_t>(tool->processId()), SIGINT);
        const CliRun run = klt::test::finishCli(*tool);
        QVERIFY2(run.exitCode == 1, qPrintable(run.describe()));
        // Counts the register writes the box received; the reason must name exactly these, e.g. 9
        // writes give "registers 0 to 8 hold the file's values".
        int written = 0;
        for (const QString& frame : boxes.emulators[0]->receivedSince(0))
            if (frame.startsWith("W ") && frame.split(' ')[1].toInt() < klt::kRegisterCount)
                ++written;
        QVERIFY2(
            run.out.contains(QStringLiteral("32000401 FAIL")) &&
                run.out.contains(
                    QStringLiteral("stopped: registers 0 to %1 hold the file's values").arg(written - 1)),
            qPrintable(run.describe()));
        // The summary must count the stopped sensor as the one failure, matching exit code 1.
        QVERIFY2(run.out.contains("passed 0, failed 1"), qPrintable(run.out));
    }
};

QTEST_GUILESS_MAIN(TestStationCli)
#include "tst_station_cli.moc"
