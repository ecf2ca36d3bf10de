// The command-line tool's records against the emulator: load, store and set each leave one
// record whose registers are what the sensor held, and a history file that cannot be used
// leaves the work on the sensor done.
#include "support/CliRunner.h"
#include "support/EmulatorProcess.h"

#include "files/ParameterFile.h"
#include "history/Store.h"
#include "model/RegisterMap.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>

#include <pwd.h>
#include <unistd.h>

using klt::test::EmulatorProcess;
using namespace klt::history;

namespace {

constexpr std::int64_t kEmulatorIdentity = 625131104;

using klt::test::CliRun;

} // namespace

class TestHistoryCli : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    EmulatorProcess emulator_;

    QString station_ = QStringLiteral("data");

    QString HistoryFile() const { return home_.filePath(station_ + "/VQM/Analog Programmer/history.sqlite"); }

    QProcessEnvironment Station() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A station of its own: its history file and settings in the test's folder.
        environment.insert("XDG_DATA_HOME", home_.filePath(station_));
        environment.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        return environment;
    }

    // A run that lost answers costs one more run (klt::test::runCliAnswered); a load, set or
    // store that failed so may have left a record of its own, which Records() then leaves out.
    CliRun Cli(QStringList arguments) {
        if (arguments.contains("history") || arguments.contains("decode"))
            return klt::test::runCli(arguments, 120000, Station());
        const CliRun run = klt::test::runCliAnswered(
            QStringList{"--port", emulator_.devicePath()} + arguments, 120000, Station());
        runsAgain_ += run.earlierErr.size();
        return run;
    }

    // Starts a load with these arguments and waits until the box has answered the frame (or,
    // with answered false, only received it). A load that a lost answer ended before that runs
    // once more, within the allowance, its record gone with it; null when it cannot get there.
    std::unique_ptr<QProcess> StartLoadUntil(const QStringList& arguments, const QString& frame,
                                             bool answered, qsizetype& from) {
        for (int more = 0;; ++more) {
            from = emulator_.logLines().size();
            auto started = klt::test::startCli(
                klt::test::verbose(QStringList{"--port", emulator_.devicePath(), "load"} + arguments),
                Station());
            if (!started->waitForStarted(10000)) {
                qWarning("the tool did not start: %s", qPrintable(started->errorString()));
                return nullptr;
            }
            if (WaitForExchange(frame, from, answered, started.get()))
                return started;
            const CliRun ended = klt::test::finishCli(*started, 60000);
            if (!klt::test::allowOneMoreRun(ended, more, QStringLiteral("load up to ") + frame)) {
                qWarning("the load did not get to %s: %s\n%s", qPrintable(frame),
                         qPrintable(ended.describe()),
                         qPrintable(emulator_.logLines().mid(from).join('\n').right(2000)));
                return nullptr;
            }
            QFile::remove(HistoryFile());
        }
    }

    // Waits until the box has answered the frame ("W 0", "W 68") for the first time since log
    // line `from`, or, with answered false, until it has only received it. False also as soon
    // as the tool, where one is given, has ended.
    bool WaitForExchange(const QString& frame, qsizetype from, bool answered,
                         const QProcess* tool = nullptr) const {
        const QString received = QStringLiteral(" RX ") + frame + QLatin1Char(' ');
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            const bool ended = tool && tool->state() == QProcess::NotRunning;
            const QStringList lines = emulator_.logLines();
            for (qsizetype line = from; line < lines.size(); ++line) {
                if (!lines[line].contains(received))
                    continue;
                // The box's own notes ("-- working registers stored") come between frame and answer.
                qsizetype next = line + 1;
                while (next < lines.size() && lines[next].contains(QStringLiteral(" -- ")))
                    ++next;
                if (!answered || (next < lines.size() && lines[next].contains(QStringLiteral(" TX "))))
                    return true;
            }
            // The log was read after the tool's end was seen: nothing more comes.
            if (ended)
                return false;
            QThread::msleep(1);
        }
        return false;
    }

    // What the sensor holds now, as read by the tool itself; false (with the tool's words) when
    // the read failed, so that a test does not compare zeros.
    bool SensorRegisters(Registers& registers) {
        const std::vector<qint64> values = klt::test::rawRegisters(Cli({"read", "--json"}));
        if (values.size() != registers.size())
            return false;
        std::copy(values.begin(), values.end(), registers.begin());
        return true;
    }

    // The records of the station, without those of runs that lost answers and ran again.
    std::vector<Record> Records() {
        Status status;
        std::vector<Record> records = Store({HistoryFile(), {}}).Find({}, status);
        if (runsAgain_ > 0) {
            const auto failed = std::remove_if(records.begin(), records.end(), [](const Record& record) {
                return record.outcome == Outcome::Failed;
            });
            const auto left = std::distance(failed, records.end());
            if (left > runsAgain_)
                qWarning("%d failed records, but only %d runs were run again", int(left), runsAgain_);
            else
                records.erase(failed, records.end());
            dropped_ = static_cast<int>(left);
        }
        return records;
    }

    // Runs of the tool that lost answers and were run again, in this test function, and the
    // records of theirs that Records() left out.
    int runsAgain_ = 0;
    int dropped_ = 0;

private slots:
    void initTestCase() { QVERIFY2(emulator_.start(), qPrintable(emulator_.errorString())); }
    void init() {
        runsAgain_ = 0;
        dropped_ = 0;
    }

    void eachActionLeavesOneRecordOfWhatTheSensorHeld() {
        Registers start{};
        QVERIFY(SensorRegisters(start));
        klt::FileRegisters file{};
        std::copy(start.begin(), start.end(), file.begin());
        file[klt::LengthReg] = 750;
        file[klt::FactoryNumberReg] = 23110999;
        const klt::ParameterFileBytes built = klt::BuildParameterFile("Linie 3", {2026, 5, 17}, file);
        const QString path = home_.filePath("line 3.vqm");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(built.bytes.data()), static_cast<qint64>(built.bytes.size()));
        out.close();

        // The whole file, its factory number included.
        CliRun run = Cli({"load", path, "--store", "--with-identity"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        run = Cli({"set", "LengthReg", "500"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        run = Cli({"store"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        // The sensor refuses the EEPROM command.
        QVERIFY(emulator_.command("nak 68"));
        run = Cli({"store"});
        QVERIFY(emulator_.command("clear 68"));
        QVERIFY2(run.exitCode == 1, qPrintable(run.describe()));
        Registers end{};
        QVERIFY(SensorRegisters(end));

        const std::vector<Record> records = Records();
        QCOMPARE(records.size(), 4u);
        const Record& load = records[3];
        const Record& set = records[2];
        const Record& store = records[1];
        const Record& refused = records[0];

        QCOMPARE(load.action, Action::Load);
        QCOMPARE(load.outcome, Outcome::Done);
        QVERIFY(load.before == start);
        Registers loaded{};
        std::copy(file.begin(), file.end(), loaded.begin());
        QVERIFY(load.after == loaded);
        QCOMPARE(load.factoryNumber, std::optional<std::int64_t>(23110999));
        QCOMPARE(load.firmware, std::optional<std::int64_t>(kEmulatorIdentity));
        QCOMPARE(load.fileName, std::string("line 3.vqm"));
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(QByteArray::fromStdString(load.fileSha256),
                 QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256).toHex());
        QCOMPARE(load.comment, std::string("Linie 3"));
        QCOMPARE(load.port, emulator_.devicePath().toStdString());
        QVERIFY(load.program.starts_with("klt-analog-cli "));
        QVERIFY(!load.station.empty() && !load.user.empty() && !load.id.empty());
        QVERIFY(QString::fromStdString(load.message).contains("Stored the working registers"));

        QCOMPARE(set.action, Action::Set);
        QVERIFY(set.before == load.after);
        Registers edited = loaded;
        edited[klt::LengthReg] = (*set.after)[klt::LengthReg];
        QVERIFY(set.after == edited);
        QVERIFY((*set.after)[klt::LengthReg] != loaded[klt::LengthReg]);

        QCOMPARE(store.action, Action::Store);
        QCOMPARE(store.outcome, Outcome::Done);
        QVERIFY(store.before == set.after && store.after == set.after);

        QCOMPARE(refused.action, Action::Store);
        QCOMPARE(refused.outcome, Outcome::Refused);
        QVERIFY2(QString::fromStdString(refused.message).contains("did not store"), refused.message.c_str());
        QVERIFY(refused.after == refused.before);
        QVERIFY(refused.after == end);

        // The history command shows the same, newest first, numbers as numbers.
        run = Cli({"history", "--json", "--factory-number", "23110999"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        // Without the records Records() left out.
        QJsonArray shown;
        for (const QJsonValue& entry : QJsonDocument::fromJson(run.out.toUtf8()).array())
            if (dropped_ == 0 || entry.toObject()["outcome"].toString() != QLatin1String("failed"))
                shown.append(entry);
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown[0].toObject()["outcome"].toString(), QStringLiteral("refused"));
        QCOMPARE(shown[3].toObject()["factory_number"].toInteger(), 23110999);
        QCOMPARE(shown[3].toObject()["registers_after"].toArray()[klt::LengthReg].toInt(), 750);
        run = Cli({"history", "--since", "2999-01-01"});
        QVERIFY2(run.exitCode == 0 && run.out.contains("No records"), qPrintable(run.describe()));
        run = Cli({"history", "--since", "yesterday"});
        QCOMPARE(run.exitCode, 2);
        run = Cli({"history", "--csv"});
        // The header and the four, with the record of any run that lost answers and ran again.
        QCOMPARE(run.out.count("\r\n"), 5 + dropped_);
    }

    // A load cut off at any moment after the sensor took a frame leaves exactly one record:
    // closed by the tool itself after Ctrl+C or SIGTERM, and by the next run after SIGKILL.
    void anInterruptedLoadLeavesExactlyOneRecord_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("answered");
        const std::initializer_list<std::pair<const char*, int>> endings{
            {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGKILL", SIGKILL}};
        for (const auto& [name, signal] : endings) {
            QTest::addRow("%s after the first write", name) << signal << "W 0" << true;
            QTest::addRow("%s after the last write", name) << signal << "W 41" << true;
            QTest::addRow("%s during the store", name) << signal << "W 68" << false;
        }
    }
    void anInterruptedLoadLeavesExactlyOneRecord() {
        QFETCH(int, signal);
        QFETCH(QString, frame);
        QFETCH(bool, answered);
        station_ =
            QStringLiteral("interrupted-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        const QString path = home_.filePath(station_ + ".vqm");
        CliRun saved = Cli({"save", path, "--force"});
        QVERIFY2(saved.exitCode == 0, qPrintable(saved.describe()));

        qsizetype from = 0;
        const auto started =
            StartLoadUntil({path, "--store", "--with-identity", "--no-backup"}, frame, answered, from);
        QVERIFY(started);
        QCOMPARE(::kill(static_cast<pid_t>(started->processId()), signal), 0);
        const CliRun run = klt::test::finishCli(*started, 60000);
        if (signal == SIGKILL) {
            QCOMPARE(started->exitStatus(), QProcess::CrashExit);
            // The killed tool left the terminal in exclusive use: a fresh one, as after a
            // replug.
            QVERIFY(emulator_.command("unplug"));
            QVERIFY(emulator_.command("replug"));
        } else {
            QVERIFY2(run.exitCode == 128 + signal, qPrintable(run.describe()));
            QVERIFY2(run.err.contains("stopped by SIG"), qPrintable(run.describe()));
            // The frame on the wire was finished, not cut off: its answer is in the log.
            QVERIFY2(WaitForExchange(frame, from, true), qPrintable(emulator_.log().right(2000)));
        }

        // Any next run of the tool, here one that only reads the sensor, closes what the
        // killed one left open, and says so.
        const CliRun next = Cli({"read", "--json"});
        QVERIFY2(next.exitCode == 0, qPrintable(next.describe()));
        QCOMPARE((next.earlierErr + QStringList{next.err}).join('\n').contains("left open"),
                 signal == SIGKILL);
        const std::vector<Record> records = Records();
        QCOMPARE(records.size(), 1u);
        const Record& record = records.front();
        QCOMPARE(record.action, Action::Load);
        // On a busy machine a register's answer can go astray twice in a row; the load goes
        // on, and the tool says that its record lacks the registers before. Nothing else may
        // leave a record without them.
        if (!record.before) {
            QVERIFY2(run.err.contains("kept without the registers before"), qPrintable(run.describe()));
            qInfo("an answer went astray twice while the registers before were read: %s",
                  qPrintable(run.err.section(QLatin1Char('\n'), 0, 0)));
        }
        if (signal == SIGKILL) {
            QCOMPARE(record.outcome, Outcome::Interrupted);
            QVERIFY2(record.message.find("outcome unknown") != std::string::npos, record.message.c_str());
        } else {
            // A signal that came during the store let it finish: the load was done.
            QVERIFY2(record.outcome == (frame == "W 68" ? Outcome::Done : Outcome::Interrupted),
                     record.message.c_str());
            QVERIFY2(record.message.find("stopped by SIG") != std::string::npos, record.message.c_str());
        }
        Status status;
        QVERIFY(Store({HistoryFile(), {}}).Verify(status).ok());
        station_ = QStringLiteral("data");
    }

    // The next command that reads the same sensor before it writes keeps what the sensor held
    // then as the interrupted record's after: the best that can be known of how it ended.
    void anInterruptedRecordGetsWhatTheSensorHeldNext() {
        station_ = QStringLiteral("killed-then-set");
        const QString path = home_.filePath(station_ + ".vqm");
        CliRun saved = Cli({"save", path, "--force"});
        QVERIFY2(saved.exitCode == 0, qPrintable(saved.describe()));
        qsizetype from = 0;
        const auto started = StartLoadUntil({path, "--with-identity", "--no-backup"}, "W 5", true, from);
        QVERIFY(started);
        QCOMPARE(::kill(static_cast<pid_t>(started->processId()), SIGKILL), 0);
        klt::test::finishCli(*started, 60000);
        QVERIFY(emulator_.command("unplug"));
        QVERIFY(emulator_.command("replug"));

        const CliRun set = Cli({"set", "LengthReg", "520"});
        QVERIFY2(set.exitCode == 0, qPrintable(set.describe()));
        const QString said = (set.earlierErr + QStringList{set.err}).join('\n');
        QVERIFY2(said.contains("left open") && said.contains("kept as its after"),
                 qPrintable(set.describe()));
        const std::vector<Record> records = Records();
        QCOMPARE(records.size(), 2u);
        const auto interrupted = std::find_if(records.begin(), records.end(),
                                              [](const Record& r) { return r.action == Action::Load; });
        const auto next = std::find_if(records.begin(), records.end(),
                                       [](const Record& r) { return r.action == Action::Set; });
        QVERIFY(interrupted != records.end() && next != records.end());
        QCOMPARE(interrupted->outcome, Outcome::Interrupted);
        QVERIFY(interrupted->after.has_value() && interrupted->after == next->before);
        station_ = QStringLiteral("data");
    }

    // Who did it is the account the tool ran under, not what the environment claims.
    void theUserIsTheAccountNotTheEnvironment() {
        station_ = QStringLiteral("claimed-user");
        QProcessEnvironment environment = Station();
        environment.insert("USER", "mallory");
        environment.insert("LOGNAME", "mallory");
        const CliRun run =
            klt::test::runCli({"--port", "demo", "set", "LengthReg", "444"}, 60000, environment);
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        const std::vector<Record> records = Records();
        QCOMPARE(records.size(), 1u);
        const passwd* account = getpwuid(geteuid());
        QVERIFY(account);
        QCOMPARE(records.front().user, std::string(account->pw_name));
        station_ = QStringLiteral("data");
    }

    // The sensor work is done whatever the history file is; the file is left as it was.
    void anUnusableHistoryFileStopsNoWork_data() {
        QTest::addColumn<bool>("corrupt");
        QTest::addColumn<QString>("length");
        QTest::newRow("corrupt") << true << "640";
        QTest::newRow("newer version") << false << "660";
    }
    void anUnusableHistoryFileStopsNoWork() {
        QFETCH(bool, corrupt);
        QFETCH(QString, length);
        QFile::remove(HistoryFile());
        if (corrupt) {
            // The row may be the first thing this run does, before any tool made the folder.
            QVERIFY(QDir().mkpath(QFileInfo(HistoryFile()).path()));
            QFile file(HistoryFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(5000, 'x'));
        } else {
            Status made;
            Store({HistoryFile(), {}}).Find({}, made);
            QVERIFY(made.ok());
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
                db.setDatabaseName(HistoryFile());
                QVERIFY(db.open());
                QVERIFY(QSqlQuery(db).exec("UPDATE schema_version SET version = 7"));
            }
            QSqlDatabase::removeDatabase("newer");
        }
        QFile file(HistoryFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        Registers held{};
        QVERIFY(SensorRegisters(held));
        const std::int32_t lengthBefore = held[klt::LengthReg];
        const CliRun run = Cli({"set", "LengthReg", length});
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        QVERIFY2(run.err.contains("history is not kept") &&
                     run.err.contains(corrupt ? "damaged" : "newer program"),
                 qPrintable(run.err));
        QVERIFY(SensorRegisters(held));
        QVERIFY(held[klt::LengthReg] != lengthBefore);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
};

QTEST_GUILESS_MAIN(TestHistoryCli)
#include "tst_history_cli.moc"
