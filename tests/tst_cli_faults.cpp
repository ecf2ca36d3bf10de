// The command-line tool when something goes wrong from outside while it works on many
// registers: the sensor is swapped, an answer goes astray, the sensor refuses. What the tool
// says must be what is known, and the sensor's registers afterwards must bear it out.
#include "support/CliRunner.h"
#include "support/EmulatorProcess.h"

#include "files/ParameterFile.h"
#include "model/RegisterMap.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using klt::test::CliRun;
using klt::test::EmulatorProcess;
using klt::test::finishCli;
using klt::test::rawRegisters;
using klt::test::runCli;
using klt::test::runCliAnswered;
using klt::test::startCli;

namespace {

constexpr std::int32_t kDefaultFactoryNumber = 23110457;

// Distinct values in every register, none of them what the emulator's sensor starts with, and
// its own factory number: the file as a production line would write it into many sensors.
klt::FileRegisters sampleRegisters() {
    klt::FileRegisters values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::int32_t>(i * 1009 + 7);
    values[klt::Dac1MinReg] = 4000;
    values[klt::Dac1MaxReg] = 20000;
    values[klt::FactoryNumberReg] = kDefaultFactoryNumber;
    values[klt::LengthReg] = 1200;
    return values;
}

// Registers 0 to 41 of the sensor, as `read --json` gives them; empty when it cannot.
std::vector<qint64> sensorRegisters(const QString& port) {
    return rawRegisters(runCliAnswered({"--port", port, "read", "--json"}));
}

// Waits until the emulator has received the frame `count` times. The frames follow each other
// within tens of milliseconds, so the log is watched closely. False also as soon as the tool,
// where one is given, has ended before.
bool waitForFrame(const EmulatorProcess& emulator, const QString& frame, int count,
                  const QProcess* tool = nullptr) {
    const QDeadlineTimer deadline(60000);
    for (;;) {
        const bool ended = tool && tool->state() == QProcess::NotRunning;
        if (emulator.countInLog(frame) >= count)
            return true;
        if (ended || deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
}

// Starts the tool (asked to say each answer that went astray) and waits until the box has
// received the frame `count` times more. A run that a lost answer ended before that runs once
// more, within the allowance; null, with a warning saying why, when it cannot get there.
std::unique_ptr<QProcess> startUntilFrame(const EmulatorProcess& emulator, const QStringList& arguments,
                                          const QString& frame, int count,
                                          const QProcessEnvironment& environment = {}) {
    for (int more = 0;; ++more) {
        const int seen = emulator.countInLog(frame);
        auto process = startCli(klt::test::verbose(arguments), environment);
        if (waitForFrame(emulator, frame, seen + count, process.get()))
            return process;
        const CliRun ended = finishCli(*process);
        if (!klt::test::allowOneMoreRun(ended, more, frame)) {
            const QStringList log = emulator.logLines();
            qWarning("the tool did not get to \"%s\": %s\n%s", qPrintable(frame),
                     qPrintable(ended.describe()),
                     qPrintable(log.mid(qMax(0, log.size() - 12)).join(QLatin1Char('\n'))));
            return nullptr;
        }
    }
}

QStringList writesTo(std::initializer_list<int> registers) {
    QStringList frames;
    for (const int reg : registers)
        frames << QStringLiteral("W %1").arg(reg);
    return frames;
}

QStringList writesTo(int first, int last) {
    QStringList frames;
    for (int reg = first; reg <= last; ++reg)
        frames << QStringLiteral("W %1").arg(reg);
    return frames;
}

} // namespace

class TestCliFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(QFileInfo(klt::test::cliProgram()).isExecutable(), qPrintable(klt::test::cliProgram()));
        QVERIFY(folder_.isValid());
        const klt::ParameterFileBytes built =
            klt::BuildParameterFile("production", {2024, 5, 17}, sampleRegisters());
        QFile file(filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(built.bytes.data()),
                   static_cast<qint64>(built.bytes.size()));
    }

    // Another sensor (here: the same one with another register) while the command runs: exit
    // 1, the command and what changed named, and nothing made of the mixture: no store, no
    // file, no listing.
    void sensorChanged_commandSaysSoAndKeepsNothing_data() {
        QTest::addColumn<QStringList>("arguments"); // FILE: a good file, OUT: a file to save to
        QTest::addColumn<QString>("frame");         // once the box has received it ...
        QTest::addColumn<int>("count");             // ... this often,
        QTest::addColumn<QString>("change");        // the sensor changes so
        QTest::addColumn<QString>("message");
        QTest::newRow("load --store, calibration changed among the writes")
            << QStringList{"load", "FILE", "--store", "--with-identity", "--no-backup"} << "RX W 30 " << 1
            << "set 6 100"
            << "the sensor changed during load on PORT (DAC 1 minimum (register 6) 4000 -> 100); nothing was "
               "stored";
        QTest::newRow("load --verify, factory number changed")
            << QStringList{"load", "FILE", "--verify", "--with-identity", "--no-backup"} << "RX W 30 " << 1
            << "set 25 12345678"
            << "the sensor changed during load on PORT (factory number 23110457 -> 12345678)";
        QTest::newRow("save") << QStringList{"save", "OUT"} << "RX R 30 " << 1 << "set 19 777"
                              << "the sensor changed during save on PORT (DAC 2 maximum (register 19) ";
        QTest::newRow("verify") << QStringList{"verify", "FILE"} << "RX R 30 " << 1 << "set 25 1"
                                << "the sensor changed during verify on PORT (factory number 23110457 -> 1)";
        QTest::newRow("read") << QStringList{"read"} << "RX R 30 " << 1 << "set 7 1"
                              << "the sensor changed during read on PORT (DAC 1 maximum (register 7) ";
        // The edit's own write to register 7 is expected; only the factory number tells.
        QTest::newRow("set of the DAC maximum")
            << QStringList{"set", "Dac1MaxReg", "21000"} << "RX W 7 " << 1 << "set 25 5"
            << "the sensor changed during set on PORT (factory number "
               "23110457 -> 5); the edit may have gone into either sensor";
    }
    void sensorChanged_commandSaysSoAndKeepsNothing() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, frame);
        QFETCH(int, count);
        QFETCH(QString, change);
        QFETCH(QString, message);
        EmulatorProcess emulator;
        QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
        const QString port = emulator.devicePath();
        const QString out = folder_.filePath(QStringLiteral("saved.vqm"));
        QFile::remove(out);
        arguments.replaceInStrings(QStringLiteral("FILE"), filePath());
        arguments.replaceInStrings(QStringLiteral("OUT"), out);

        const auto process = startUntilFrame(emulator, QStringList{"--port", port} + arguments, frame, count);
        QVERIFY(process);
        QVERIFY2(emulator.command(change), qPrintable(emulator.errorString()));
        const CliRun run = finishCli(*process);

        QVERIFY2(run.exitCode == 1, qPrintable(run.describe()));
        QVERIFY2(run.err.contains(message.replace(QStringLiteral("PORT"), port)), qPrintable(run.describe()));
        QVERIFY2(!emulator.receivedSince(0).contains(QStringLiteral("W 68")), "a mixture was stored");
        QVERIFY2(!QFile::exists(out), "a mixture was saved");
        QVERIFY2(!run.out.contains(QLatin1String("FactoryNumberReg")), "a mixture was listed");
        QVERIFY2(!run.out.contains(QLatin1String("registers of the sensor on")), "a mixture was compared");
    }

    // An answer that went astray leaves its frame's fate unknown; a refusal does not. What the
    // message says of each register must be what the sensor holds afterwards.
    void failedWrites_sayWhatIsKnown_data() {
        QTest::addColumn<QStringList>("arguments"); // FILE: the good file
        QTest::addColumn<QString>("fault");         // at once, or ...
        QTest::addColumn<QString>("frame");         // ... once the box received this frame
        QTest::addColumn<int>("count");             //     this often
        QTest::addColumn<QStringList>("message");   // parts of the error output
        QTest::addColumn<QStringList>("writes");    // register writes sent, in order
        QTest::addColumn<QList<int>>("fromFile");   // registers that hold the file's value now
        QTest::addColumn<QList<int>>("fromFrame");  // registers that hold the value their frame carried
        QTest::addColumn<QList<int>>("unchanged");  // registers that hold what they held before

        QTest::newRow("load, answer of register 20 garbled")
            << QStringList{"load", "FILE", "--store", "--with-identity", "--no-backup"} << "garbage 20"
            << "" << 0
            << QStringList{"the download of FILE stopped at register 20. Registers 0 to 19 hold the file's "
                           "values; "
                           "register 20 (Output2RangeStartReg) is unknown: its answer was lost, so it holds "
                           "either "
                           "the file's value or its old one; registers 21 to 41 hold their old values. "
                           "Nothing was "
                           "stored in the EEPROM."}
            << writesTo(0, 20) << QList<int>{0, 6, 19, 20} << QList<int>{} << QList<int>{21, 25, 41};
        QTest::newRow("load, register 17 refused")
            << QStringList{"load", "FILE", "--with-identity", "--no-backup"} << "nak 17"
            << "" << 0
            << QStringList{"Registers 0 to 16 hold the file's values; register 17 (Output2SpanReg) is "
                           "unknown: the "
                           "sensor refused it, so it most likely keeps its old value; registers 18 to 41 "
                           "hold their "
                           "old values."}
            << writesTo(0, 17) << QList<int>{0, 16} << QList<int>{} << QList<int>{17, 18, 41};
        QTest::newRow("store, answer garbled")
            << QStringList{"store"} << "garbage 68"
            << "" << 0
            << QStringList{"The sensor did not confirm the store; it may or may not have stored the "
                           "parameters in its "
                           "EEPROM."}
            << writesTo({68}) << QList<int>{} << QList<int>{} << QList<int>{};
        QTest::newRow("store, refused")
            << QStringList{"store"} << "nak 68"
            << "" << 0
            << QStringList{"The sensor refused the store: it did not store the parameters in its EEPROM."}
            << writesTo({68}) << QList<int>{} << QList<int>{} << QList<int>{};
        // The fault comes once the edit's values are worked out from the full read (its last
        // frame is the second reading of address 51); the DAC maximum's edit writes six registers.
        // The output's registers go first, the calibration last, as the Calibration page
        // writes them.
        QTest::newRow("set of the DAC maximum, answer of the fourth write garbled")
            << QStringList{"set", "Dac1MaxReg", "21000"} << "garbage 9"
            << "RX R 51 " << 2
            << QStringList{"Dac1MaxReg = 21000: The change was only partly written. Confirmed: register 4 "
                           "(Output1StartReg), register 5 (Output1SpanReg), register 8 "
                           "(Output1RangeStartReg). "
                           "Unknown: register 9 (Output1RangeEndReg): its answer was lost, so it may hold "
                           "the "
                           "new value or the old one. Not written, still the old values: register 11 "
                           "(Output1ErrorReg), register 7 (Dac1MaxReg)."}
            << writesTo({4, 5, 8, 9}) << QList<int>{} << QList<int>{4, 5, 8, 9} << QList<int>{11, 7, 6};
    }
    void failedWrites_sayWhatIsKnown() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, fault);
        QFETCH(QString, frame);
        QFETCH(int, count);
        QFETCH(QStringList, message);
        QFETCH(QStringList, writes);
        QFETCH(QList<int>, fromFile);
        QFETCH(QList<int>, fromFrame);
        QFETCH(QList<int>, unchanged);
        EmulatorProcess emulator;
        QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
        const QString port = emulator.devicePath();
        const std::vector<qint64> before = sensorRegisters(port);
        // Where the read stopped, in the emulator's words; a whole log would be cut short.
        const QStringList log = emulator.logLines();
        QVERIFY2(before.size() == 42, qPrintable(log.mid(qMax(0, log.size() - 12)).join(QLatin1Char('\n'))));
        const qsizetype from = emulator.logLines().size();
        arguments.replaceInStrings(QStringLiteral("FILE"), filePath());

        std::unique_ptr<QProcess> process;
        if (frame.isEmpty()) {
            QVERIFY2(emulator.command(fault), qPrintable(emulator.errorString()));
            process = startCli(QStringList{"--port", port} + arguments);
        } else {
            process = startUntilFrame(emulator, QStringList{"--port", port} + arguments, frame, count);
            QVERIFY(process);
            QVERIFY2(emulator.command(fault), qPrintable(emulator.errorString()));
        }
        const CliRun run = finishCli(*process);
        QVERIFY2(run.exitCode == 1, qPrintable(run.describe()));
        for (QString part : message)
            QVERIFY2(run.err.contains(part.replace(QStringLiteral("FILE"), filePath())),
                     qPrintable(run.describe()));

        QStringList sent;
        QStringList sentValues;
        for (const QString& line : emulator.receivedSince(from, EmulatorProcess::WriteValues::Shown))
            if (line.startsWith(QLatin1String("W ")) && !line.startsWith(QLatin1String("W 64")) &&
                !line.startsWith(QLatin1String("W 65"))) {
                sent << line.section(QLatin1Char(' '), 0, 1);
                sentValues << line;
            }
        QCOMPARE(sent, writes);

        QVERIFY2(emulator.command(QStringLiteral("clear")), qPrintable(emulator.errorString()));
        const std::vector<qint64> after = sensorRegisters(port);
        QCOMPARE(after.size(), std::size_t(42));
        const klt::FileRegisters file = sampleRegisters();
        for (const int reg : fromFile)
            QVERIFY2(after[static_cast<std::size_t>(reg)] == file[static_cast<std::size_t>(reg)],
                     qPrintable(QString::number(reg)));
        for (const int reg : fromFrame) {
            const QString written =
                sentValues.filter(QRegularExpression(QStringLiteral("^W %1 ").arg(reg))).value(0);
            QVERIFY2(after[static_cast<std::size_t>(reg)] ==
                         written.section(QLatin1Char(' '), 2).toLongLong(),
                     qPrintable(QStringLiteral("register %1 holds %2, written: %3")
                                    .arg(reg)
                                    .arg(after[static_cast<std::size_t>(reg)])
                                    .arg(written)));
        }
        for (const int reg : unchanged)
            QVERIFY2(after[static_cast<std::size_t>(reg)] == before[static_cast<std::size_t>(reg)],
                     qPrintable(QString::number(reg)));
    }

    // The exit code tells a script what to do next: a refusal (1) is the sensor's own answer
    // and comes again however often it is asked; no answer (3) is a cable, a box or a sensor
    // to look at. A garbled or cut-off answer is an answer that did not arrive. Nothing is
    // written after a read that failed.
    void readFailures_exitCodeSaysRefusedOrUnanswered_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("arguments"); // FILE: the good file, OUT: a file to save to
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString refused = QStringLiteral("the sensor 23110457 on PORT refused the read of register 4 "
                                               "(Output1StartReg)");
        const QString stopped = QStringLiteral("the sensor 23110457 on PORT stopped answering at register 4 "
                                               "(Output1StartReg)");
        const QString silent = QStringLiteral("no sensor answers on port PORT");
        const struct {
            const char* name;
            QStringList arguments;
        } commands[] = {
            {"read", {"read"}},
            {"save", {"save", "OUT"}},
            {"verify", {"verify", "FILE"}},
            {"set", {"set", "Function1StartReg", "100"}},
        };
        for (const auto& command : commands) {
            // The row's name is copied by newRow, so it may live in a temporary of its own.
            const auto row = [&](const char* what) {
                return QStringLiteral("%1, %2").arg(command.name, what).toUtf8();
            };
            QTest::newRow(row("read refused").constData()) << "nak 4" << command.arguments << 1 << refused;
            QTest::newRow(row("no answer").constData()) << "silent" << command.arguments << 3 << silent;
            QTest::newRow(row("answer garbled").constData())
                << "garbage 4" << command.arguments << 3 << stopped;
            QTest::newRow(row("answer cut short").constData())
                << "short 4" << command.arguments << 3 << stopped;
        }
        QTest::newRow("read, identity refused")
            << "nak 6" << QStringList{"read"} << 1
            << "the sensor 23110457 on PORT refused to give its identity (address 6); nothing was done";
        QTest::newRow("set, write refused (the store)")
            << "nak 68" << QStringList{"set", "Function1StartReg", "100", "--store"} << 1
            << "The sensor refused the store";
    }
    void readFailures_exitCodeSaysRefusedOrUnanswered() {
        QFETCH(QString, fault);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        EmulatorProcess emulator;
        EmulatorProcess::Settings settings;
        settings.faults << fault;
        QVERIFY2(emulator.start(settings), qPrintable(emulator.errorString()));
        const QString port = emulator.devicePath();
        const QString out = folder_.filePath(QStringLiteral("refused.vqm"));
        QFile::remove(out);
        arguments.replaceInStrings(QStringLiteral("FILE"), filePath());
        arguments.replaceInStrings(QStringLiteral("OUT"), out);

        const CliRun run = runCli(QStringList{"--port", port} + arguments);
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.describe()));
        QVERIFY2(run.err.contains(message.replace(QStringLiteral("PORT"), port)), qPrintable(run.describe()));
        QVERIFY2(!QFile::exists(out), "a file was saved");
        if (!arguments.contains(QLatin1String("--store"))) {
            const QStringList writes =
                emulator.receivedSince(0).filter(QRegularExpression(QStringLiteral("^W (?!64$|65$)")));
            QVERIFY2(writes.isEmpty(), qPrintable(writes.join(QLatin1Char(' '))));
        }
    }

    // With --json a script reads the error as one JSON object: the message, the exit code
    // the process ends with, and what is known of the port and the sensor.
    void jsonErrors_oneObjectWithTheExitCode_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("arguments"); // PORT: the emulator's port, FILE: the good file
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");        // part of the "error" text
        QTest::addColumn<qint64>("factoryNumber"); // 0: none known
        QTest::addColumn<QString>("usage");        // part of the "usage" text; empty: none
        QTest::addColumn<bool>("saidPlain");       // without --json, the error output says it too
        QTest::newRow("read refused")
            << "nak 4" << QStringList{"--port", "PORT", "read", "--json"} << 1
            << "refused the read of register 4" << qint64(kDefaultFactoryNumber) << "" << true;
        QTest::newRow("no sensor") << "silent" << QStringList{"--port", "PORT", "read", "--json"} << 3
                                   << "no sensor answers on port PORT" << qint64(0) << "" << true;
        QTest::newRow("monitor without answers")
            << "silent" << QStringList{"--port", "PORT", "monitor", "--json", "--count", "2"} << 3
            << "no sensor answers" << qint64(0) << "" << true;
        QTest::newRow("verify, no such file")
            << "" << QStringList{"--port", "PORT", "verify", "/nonexistent/x.vqm", "--json"} << 1
            << "/nonexistent/x.vqm: file not found" << qint64(0) << "" << true;
        // A difference is verify's result, listed on standard output; plain, nothing is said.
        QTest::newRow("verify, a difference")
            << "" << QStringList{"--port", "PORT", "verify", "FILE", "--with-identity", "--json"} << 1
            << "the sensor differs from FILE" << qint64(kDefaultFactoryNumber) << "" << false;
        QTest::newRow("wrong command line")
            << "" << QStringList{"read", "--json", "--count", "3"} << 2 << "read does not take --count"
            << qint64(0) << "usage: klt-analog-cli --port PORT read" << true;
    }
    void jsonErrors_oneObjectWithTheExitCode() {
        QFETCH(QString, fault);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        QFETCH(qint64, factoryNumber);
        QFETCH(QString, usage);
        QFETCH(bool, saidPlain);
        EmulatorProcess emulator;
        EmulatorProcess::Settings settings;
        if (!fault.isEmpty())
            settings.faults << fault;
        QVERIFY2(emulator.start(settings), qPrintable(emulator.errorString()));
        const QString port = emulator.devicePath();
        arguments.replaceInStrings(QStringLiteral("PORT"), port);
        arguments.replaceInStrings(QStringLiteral("FILE"), filePath());
        error.replace(QLatin1String("FILE"), filePath());

        // Where the sensor answers, a run that lost answers costs one more run.
        const auto run_ = [exitCode](const QStringList& arguments) {
            return exitCode == 3 ? runCli(arguments) : runCliAnswered(arguments);
        };
        const CliRun run = run_(arguments);
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.describe()));
        QVERIFY2(run.err.endsWith(QLatin1Char('\n')) && run.err.count(QLatin1Char('\n')) == 1,
                 qPrintable("not one line:\n" + run.describe()));
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(run.err.toUtf8(), &parseError);
        QVERIFY2(document.isObject(), qPrintable(parseError.errorString() + "\n" + run.describe()));
        const QJsonObject object = document.object();
        QCOMPARE(object.value(QLatin1String("exit")).toInt(-1), run.exitCode);
        QVERIFY2(object.value(QLatin1String("error"))
                     .toString()
                     .contains(error.replace(QLatin1String("PORT"), port)),
                 qPrintable(run.describe()));
        if (arguments.contains(QLatin1String("--port")))
            QCOMPARE(object.value(QLatin1String("port")).toString(), port);
        if (factoryNumber != 0)
            QCOMPARE(object.value(QLatin1String("factoryNumber")).toInteger(), factoryNumber);
        else
            QVERIFY2(!object.contains(QLatin1String("factoryNumber")), qPrintable(run.describe()));
        QVERIFY2(object.value(QLatin1String("usage")).toString().contains(usage), qPrintable(run.describe()));

        // Without --json the same failure is the plain line it always was.
        arguments.removeAll(QStringLiteral("--json"));
        const CliRun plain = run_(arguments);
        QCOMPARE(plain.exitCode, exitCode);
        if (!saidPlain) {
            QVERIFY2(plain.err.isEmpty(), qPrintable(plain.describe()));
            return;
        }
        QVERIFY2(plain.err.startsWith(QLatin1String("klt-analog-cli: ")), qPrintable(plain.describe()));
        QVERIFY2(plain.err.contains(error), qPrintable(plain.describe()));
    }

    // A production log reads the tool through a pipe and must see each line as it is said: the
    // backup's line is there while the download it precedes is still going out, not only when
    // the tool ends.
    void load_throughAPipe_linesArriveAsTheyAreSaid() {
        EmulatorProcess emulator;
        QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
        QTemporaryDir data;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        // Half of the registers have gone out: the download runs for about a second more.
        const auto process = startUntilFrame(
            emulator, {"--port", emulator.devicePath(), "load", filePath(), "--with-identity"},
            QStringLiteral("RX W 20 "), 1, environment);
        QVERIFY(process);
        QByteArray early;
        while (!early.contains('\n') && process->waitForReadyRead(200))
            early += process->readAllStandardOutput();
        QVERIFY2(
            early.startsWith("Saved the present registers of the sensor 23110457"),
            qPrintable("nothing arrived while the download went on: \"" + QString::fromUtf8(early) + "\""));
        const CliRun run = finishCli(*process);
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        QVERIFY2((QString::fromUtf8(early) + run.out).contains(QLatin1String("Wrote the 42 registers")),
                 qPrintable(run.describe()));
    }

private:
    QString filePath() const { return folder_.filePath(QStringLiteral("production.vqm")); }

    QTemporaryDir folder_;
};

QTEST_GUILESS_MAIN(TestCliFaults)
#include "tst_cli_faults.moc"
