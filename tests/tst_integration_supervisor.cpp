// The connection supervisor of the real main window on the real clock, through the real
// serial code, against the sensor emulator: a start, a silent box, a sensor unplugged with
// and without pending changes, the Update button of the warning, another sensor and a sensor
// of another family.

#include "app/MainForm.h"
#include "app/ParameterBackup.h"
#include "files/ParameterFileIo.h"
#include "link/Protocol.h"
#include "model/RegisterMap.h"
#include "support/EmulatorProcess.h"
#include "support/FileMenuDriver.h"
#include "support/Frames.h"
#include "support/LostAnswers.h"
#include "support/MainFormRig.h"
#include "support/SupervisorWatch.h"
#include "tools/boxmodel/EmulatorTiming.h"
#include "widgets/ShapeLed.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>

using klt::test::EmulatorProcess;
using klt::test::MainFormRig;
using Watch = klt::test::SupervisorWatch;
namespace proto = klt::proto;
namespace emu = klt::emu;

namespace {

const QString kNotConnected = QStringLiteral("Analog sensor not connected...");
// The emulator's default sensor.
constexpr std::int32_t kDefaultFactoryNumber = 23110457;
constexpr std::int32_t kChangedOffset = 4321;
// The emulator writes its log beside its answers; the last lines may come a moment later.
constexpr int kLogWaitMs = 2000;

// What a poll that connects must spend against the emulator: the one-byte link test runs to
// its time-out, register 25 is read, the supervisor pauses, and ReadAll reads every register
// and the identity after its pause and then the six extras.
double connectPollFloorMs() {
    const double read = emu::wireMs(emu::kReadFrameBytes, true) + emu::kReadReplyDelayMs +
                        emu::wireMs(emu::kReadReplyBytes, true) + proto::kSettleMs + proto::kAfterReadPauseMs;
    const double readAll = (proto::kRegisterCount + 1) * (proto::kBulkReadPauseMs + read) + 6 * read;
    return proto::kTimeoutMs + read + 20.0 + readAll;
}

// The window on the emulator's device, watched.
struct Bench {
    EmulatorProcess emulator;
    std::unique_ptr<MainFormRig> rig;
    std::unique_ptr<Watch> watch;

    bool start(const EmulatorProcess::Settings& settings = {}) {
        if (!emulator.start(settings))
            return false;
        rig = std::make_unique<MainFormRig>(0, emulator.devicePath());
        watch = std::make_unique<Watch>(*rig);
        return rig->form().AnalogCom() && rig->form().AnalogCom()->IsOpen();
    }
    // With the box given one fault from the start.
    bool start(const QString& fault) {
        EmulatorProcess::Settings settings;
        settings.faults << fault;
        return start(settings);
    }
    TMainForm& form() { return rig->form(); }

    // The exchanges the box received from log line `from` on, as "R 25", "W 64". A run of wake
    // frames counts as one wake: the link gives the box 40 ms to answer each of up to thirty,
    // and on a busy machine its answer to the first can come after the second has left.
    QStringList receivedSince(qsizetype from) const {
        QStringList frames = emulator.receivedSince(from);
        const QString wake = QStringLiteral("W 64");
        for (qsizetype i = frames.size() - 1; i > 0; --i)
            if (frames[i] == wake && frames[i - 1] == wake)
                frames.removeAt(i);
        return frames;
    }
    qsizetype logSize() const { return emulator.logLines().size(); }

    // The poll that should find the returning sensor and write the changes back into it; from
    // is where its frames begin. Should an answer go astray twice among those writes, the
    // write-back stops there (its result is not examined), and the window, connected, never
    // writes them again: the box is then sent to sleep and the sensor found once more, within
    // the allowance for lost answers, so that it returns and gets them all.
    bool writeBackPoll(qsizetype& from) {
        for (int more = 0;; ++more) {
            from = logSize();
            const int lost = rig->answersLostTwice();
            if (!watch->poll())
                return false;
            if (rig->answersLostTwice() == lost)
                return true;
            if (!klt::test::lostAnswers::allowOneMore(
                    more, QStringLiteral("the poll that writes the changes back"),
                    QStringLiteral("an answer lost twice in a row; the sensor found once more")))
                return true;
            // The sleeping box's silence, then its wake-up.
            if (!emulator.command(QStringLiteral("sleep")) || !watch->poll() || !watch->poll())
                return false;
        }
    }

    // An edit that reached the sensor's working registers but not its EEPROM.
    bool editOffset() {
        if (!rig->onLink([](klt::TAnalogCom& com) {
                com.ParameterImage[30].value = kChangedOffset;
                return com.WriteRegister(30, com.ParameterImage[30].value);
            }))
            return false;
        form().MarkChangesPending();
        return rig->settle();
    }

    // The window connected to the emulator's sensor, optionally with the offset edited and
    // not yet stored. Empty when all went well, otherwise what went wrong.
    QString startConnected(bool edited) {
        if (!start())
            return QStringLiteral("emulator: ") + emulator.errorString();
        if (!watch->connect())
            return QStringLiteral("the window did not connect");
        if (edited && !editOffset())
            return QStringLiteral("the edit was refused");
        return {};
    }
};

} // namespace

class TestIntegrationSupervisor : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

private slots:
    void initTestCase() {
        if (EmulatorProcess::program().isEmpty())
            QSKIP("this platform has no sensor emulator");
        // Kept changes go to the user's data folder: here a folder of the test's own.
        qputenv("HOME", home_.path().toUtf8());
        qunsetenv("XDG_DATA_HOME");
        QStandardPaths::setTestModeEnabled(true);
    }

    void cleanup() { QDir(klt::BackupFolder()).removeRecursively(); }

    // Poll 1 finds a sleeping box and wakes it; poll 2 reads the whole sensor.
    void normalStart_secondPollReadsTheSensor() {
        Bench bench;
        QVERIFY2(bench.start(), qPrintable(bench.emulator.errorString()));
        Watch& watch = *bench.watch;

        qsizetype from = bench.logSize();
        QVERIFY(watch.poll());
        QCOMPARE(watch.colors(), QStringList{"red"});
        QCOMPARE(watch.statusText->text(), kNotConnected);
        QTRY_COMPARE_WITH_TIMEOUT(bench.receivedSince(from), (QStringList{"R 25", "W 64", "W 65"}),
                                  kLogWaitMs);

        // On a busy machine a pause can swallow an answer and the one asked for again; the
        // watch then polls once more, and the checks below are of the poll that connected.
        QElapsedTimer elapsed;
        QVERIFY(watch.connectingPoll([&] {
            from = bench.logSize();
            elapsed.start();
        }));
        const double pollMs = static_cast<double>(elapsed.nsecsElapsed()) / 1e6;
        if (watch.colors() != QStringList{"yellow", "green"})
            qInfo().noquote() << "the box's log of that poll:\n" +
                                     bench.emulator.logLines().mid(from).join('\n');
        const double floorMs = connectPollFloorMs();
        qInfo("connecting poll: %.0f ms against a protocol floor of %.0f ms (ratio %.3f)", pollMs, floorMs,
              pollMs / floorMs);

        QCOMPARE(watch.colors(), (QStringList{"yellow", "green"}));
        QVERIFY2(watch.ledSteps[0].hourglass, "no hourglass while the sensor was read");
        QVERIFY(bench.form().SensorConnected);
        QCOMPARE(bench.form().LastFactoryNumber, kDefaultFactoryNumber);
        QCOMPARE(watch.statusText->text(),
                 QStringLiteral("Communication established on COM-Port %1")
                     .arg(QString::fromStdString(bench.form().AnalogCom()->DeviceName())));
        QVERIFY(!bench.form().AnalogCom()->DeviceName().empty());
        QVERIFY(watch.connectedItemsAre(true));
        QTRY_COMPARE_WITH_TIMEOUT(bench.receivedSince(from),
                                  (QStringList{"R 25"} + klt::test::readAllFrames()), kLogWaitMs);
        QVERIFY(watch.boxes.isEmpty());
    }

    // A read whose answer comes garbled twice ends the connecting poll red, and the watch
    // counts the loss that lets the other tests poll once more on a busy machine; once the
    // line is clean again the next poll reads the whole sensor.
    void answerLostTwice_nextPollReadsTheSensor() {
        Bench bench;
        QVERIFY2(bench.start(QStringLiteral("garbage 5")), qPrintable(bench.emulator.errorString()));
        Watch& watch = *bench.watch;

        // The sleeping box's silence to the first poll's read counts as well.
        QVERIFY(watch.poll());
        const int lost = watch.answersLostTwice();
        QVERIFY(watch.poll());
        QCOMPARE(watch.colors(), (QStringList{"yellow", "red"}));
        QVERIFY(!bench.form().SensorConnected);
        QCOMPARE(watch.answersLostTwice(), lost + 1);

        QVERIFY2(bench.emulator.command(QStringLiteral("clear")), qPrintable(bench.emulator.errorString()));
        const qsizetype from = bench.logSize();
        QVERIFY(watch.poll());
        QCOMPARE(watch.colors(), (QStringList{"yellow", "green"}));
        QVERIFY(bench.form().SensorConnected);
        QTRY_COMPARE_WITH_TIMEOUT(bench.receivedSince(from),
                                  (QStringList{"R 25"} + klt::test::readAllFrames()), kLogWaitMs);
    }

    // A box that answers nothing gets exactly 30 wake-up frames in every poll.
    void silentBox_thirtyWakeFramesEveryPoll() {
        Bench bench;
        QVERIFY2(bench.start(QStringLiteral("silent")), qPrintable(bench.emulator.errorString()));
        Watch& watch = *bench.watch;
        const QStringList onePoll = QStringList{"R 25"} + klt::test::wakeFrames() + QStringList{"W 65"};
        for (int poll = 1; poll <= 2; ++poll) {
            const qsizetype from = bench.logSize();
            QVERIFY(watch.poll());
            // Every wake frame, not one per run as receivedSince() gives.
            QTRY_COMPARE_WITH_TIMEOUT(bench.emulator.receivedSince(from), onePoll, kLogWaitMs);
            QCOMPARE(watch.led->color(), Watch::kRed);
            QCOMPARE(watch.statusText->text(), kNotConnected);
            QVERIFY(!bench.form().SensorConnected);
        }
    }

    // Unplugged without changes: no warning, and back it is only shown again. With changes:
    // the warning on the 4th failed poll alone, and back the changes are written to it.
    void unplugAndReplug_data() {
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("invalidEntry");
        QTest::newRow("changes pending") << true << false;
        QTest::newRow("nothing pending") << false << false;
        // An edit handler that refused a typed value leaves the count at 65535, which keeps
        // the warning away for the whole absence; the changes still go back afterwards.
        QTest::newRow("pending after an invalid entry") << true << true;
    }

    void unplugAndReplug() {
        QFETCH(bool, pending);
        QFETCH(bool, invalidEntry);
        Bench bench;
        const QString failure = bench.startConnected(pending);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        Watch& watch = *bench.watch;
        TMainForm& form = bench.form();
        if (invalidEntry)
            form.MissedPolls = 65535;
        const bool warns = pending && !invalidEntry;

        QList<int> warnedAt;
        int poll = 0;
        watch.onWarning = [&](QDialog& dialog) {
            warnedAt << poll;
            return Watch::press(dialog, "AbortButton");
        };
        QVERIFY(bench.emulator.command(QStringLiteral("unplug")));
        for (poll = 1; poll <= 6; ++poll) {
            QVERIFY(watch.poll());
            QCOMPARE(watch.led->color(), Watch::kRed);
        }
        QCOMPARE(warnedAt, warns ? (QList<int>{4}) : (QList<int>{}));
        QCOMPARE(form.MissedPolls, invalidEntry ? 65535u : warns ? 7u : 6u);

        QVERIFY(bench.emulator.command(QStringLiteral("replug")));
        QVERIFY(watch.poll()); // the box wakes after the replug
        QVERIFY(!form.SensorConnected);
        qsizetype from = 0;
        QVERIFY(bench.writeBackPoll(from));
        QVERIFY(form.SensorConnected);
        QCOMPARE(watch.colors(), (QStringList{"yellow", "green"}));
        // The poll's read of register 25 and the identity's first read show as one line.
        const QStringList writeBack =
            pending ? klt::test::identityFrames().mid(1) + klt::test::writeAllFrames() : QStringList{};
        QTRY_COMPARE_WITH_TIMEOUT(bench.receivedSince(from), QStringList{"R 25"} + writeBack, kLogWaitMs);
        QCOMPARE(form.ChangesPending, pending);
        QCOMPARE(watch.updateButton->isEnabled(), pending);
        QCOMPARE(form.MissedPolls, 0u);
        QCOMPARE(warnedAt.size(), warns ? 1 : 0);
    }

    // Update while the sensor is still gone tells so and keeps the warning; Update after the
    // sensor is back closes it, and the window writes the changes back at once and says so.
    void warningUpdate_afterReplugWritesTheChangesBack() {
        Bench bench;
        const QString failure = bench.startConnected(true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        Watch& watch = *bench.watch;
        TMainForm& form = bench.form();
        QVERIFY(bench.emulator.command(QStringLiteral("power-cycle")));
        QVERIFY(bench.emulator.command(QStringLiteral("unplug")));
        for (int poll = 1; poll <= 3; ++poll)
            QVERIFY(watch.poll());

        bool stillGoneReported = false;
        bool replugged = false;
        qsizetype fromReplug = 0;
        watch.onWarning = [&](QDialog& dialog) {
            if (Watch::press(dialog, "UpdateButton") == QDialog::Accepted)
                return int(QDialog::Accepted);
            stillGoneReported =
                watch.boxes.size() == 1 && watch.boxes[0].text == QLatin1String("Sensor not connected!\n");
            replugged = bench.emulator.command(QStringLiteral("replug"));
            fromReplug = bench.logSize();
            if (Watch::press(dialog, "UpdateButton") == QDialog::Accepted)
                return int(QDialog::Accepted);
            return Watch::press(dialog, "AbortButton");
        };
        QVERIFY(watch.poll());
        QCOMPARE(watch.warnings, 1);
        QVERIFY2(stillGoneReported, "Update with the sensor away did not say so");
        QVERIFY(replugged);
        // Then, with the changes written back, the window says where they are: in the sensor,
        // not stored.
        QCOMPARE(watch.boxes.size(), 2);
        QCOMPARE(watch.boxes[1].title, QStringLiteral("Written to the Sensor"));
        QVERIFY2(watch.boxes[1].text.contains(QLatin1String("not yet stored")) &&
                     watch.boxes[1].text.contains(QLatin1String("\"EEPROM Update\"")),
                 qPrintable(watch.boxes[1].text));
        QVERIFY2(!watch.hourglassAtBox, "the hourglass was still up when the message came");

        QVERIFY(form.SensorConnected);
        QCOMPARE(watch.led->color(), Watch::kGreen);
        // Tested, woken (the box sleeps after a replug), unlocked, tested, written back.
        QTRY_COMPARE_WITH_TIMEOUT(bench.receivedSince(fromReplug),
                                  (QStringList{"R 25", "W 64", "W 65", "R 25"} +
                                   klt::test::identityFrames().mid(1) + klt::test::writeAllFrames()),
                                  kLogWaitMs);
        QVERIFY(bench.emulator.log().contains(QStringLiteral("RX W 30 00 00 10 E1 0D")));
        QVERIFY(form.ChangesPending);
        QVERIFY(watch.updateButton->isEnabled());
        QCOMPARE(form.MissedPolls, 0u);
    }

    // A sensor with another factory number is read in full; what was pending belonged to the
    // sensor before and is dropped.
    void anotherSensor_isReadInFullAndPendingDropped() {
        Bench bench;
        const QString failure = bench.startConnected(true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        Watch& watch = *bench.watch;
        TMainForm& form = bench.form();

        constexpr std::int32_t kOther = 23119999;
        QVERIFY(bench.emulator.command(QStringLiteral("sleep")));
        QVERIFY(bench.emulator.command(QStringLiteral("set 25 %1").arg(kOther)));
        QVERIFY(watch.poll());
        QVERIFY(!form.SensorConnected);
        qsizetype from = 0;
        QVERIFY(watch.connectingPoll([&] { from = bench.logSize(); }));
        QTRY_COMPARE_WITH_TIMEOUT(bench.receivedSince(from),
                                  (QStringList{"R 25"} + klt::test::readAllFrames()), kLogWaitMs);
        QCOMPARE(form.LastFactoryNumber, kOther);
        QVERIFY(!form.ChangesPending);
        QVERIFY(!watch.updateButton->isEnabled());
        QCOMPARE(watch.led->color(), Watch::kGreen);
        QCOMPARE(watch.warnings, 0);
    }

    // Output 1 edited, then the sensor unplugged and, while it is away, changed: its
    // calibration (a sensor that carries the same factory number) or its factory number. Back
    // on the line it is another sensor: nothing is written into it, the edit goes into a file
    // in the backup folder, and the user is asked whether to open it. No leaves it there; Yes
    // brings the usual confirmation with its difference table, which is declined here. The
    // table is looked at with the sensor's identity not kept, so that it shows what tells the
    // two sensors apart.
    void changedWhileAway_nothingWrittenBackChangesKept_data() {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<int>("answersTo"); // the factory number it answers with after
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("differs"); // a row of the table: sensor's value -> file's
        QTest::newRow("same number, other calibration, not opened")
            << QStringList{"set 6 100", "set 7 20000"} << int(kDefaultFactoryNumber) << false << "";
        QTest::newRow("same number, other calibration, opened")
            << QStringList{"set 6 100", "set 7 20000"} << int(kDefaultFactoryNumber) << true
            << "Min: 100 µA -> 12 µA";
        QTest::newRow("another factory number, not opened")
            << QStringList{"set 25 23119999"} << 23119999 << false << "";
        QTest::newRow("another factory number, opened")
            << QStringList{"set 25 23119999"} << 23119999 << true << ": 23119999 -> 23110457";
    }
    void changedWhileAway_nothingWrittenBackChangesKept() {
        QFETCH(QStringList, changes);
        QFETCH(int, answersTo);
        QFETCH(bool, open);
        QFETCH(QString, differs);
        Bench bench;
        const QString failure = bench.startConnected(false);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        Watch& watch = *bench.watch;
        TMainForm& form = bench.form();
        auto* start = form.findChild<QLineEdit*>(QStringLiteral("Output1StartOut"));
        QTest::keyClick(start, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(start, QStringLiteral("5000"));
        QTest::keyClick(start, Qt::Key_Return);
        QVERIFY(bench.rig->settle());
        QVERIFY(form.ChangesPending);
        const std::int32_t edited = form.Image()[klt::Output1StartReg].value;
        const std::int32_t dac1Min = form.Image()[klt::Dac1MinReg].value;

        QVERIFY(bench.emulator.command(QStringLiteral("unplug")));
        QVERIFY(watch.poll());
        QVERIFY(!form.SensorConnected);
        for (const QString& change : changes)
            QVERIFY(bench.emulator.command(change));
        QVERIFY(bench.emulator.command(QStringLiteral("replug")));
        QVERIFY(watch.poll()); // wakes the box

        // The question is the toolkit's own box, driven here as the user answers it.
        klt::test::FileMenuDriver files(form);
        files.answerYes = open;
        files.confirm = false;
        files.keepIdentity = false;
        qsizetype from = 0;
        QVERIFY(watch.connectingPoll([&] { from = bench.logSize(); }));
        QTRY_COMPARE_WITH_TIMEOUT(files.questions.size(), 1, kLogWaitMs);
        QVERIFY(bench.rig->settle());
        QVERIFY(form.SensorConnected);
        QCOMPARE(form.LastFactoryNumber, answersTo);
        QVERIFY(!form.ChangesPending);
        QVERIFY(!watch.updateButton->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(bench.receivedSince(from).endsWith(QStringLiteral("R 51")), kLogWaitMs);
        for (const QString& frame : bench.receivedSince(from))
            QVERIFY2(!frame.startsWith(QLatin1Char('W')), qPrintable(bench.receivedSince(from).join(',')));

        // The file holds the edit and the calibration of the sensor it was made for.
        const QStringList kept = QDir(klt::BackupFolder()).entryList(QDir::Files);
        QCOMPARE(kept.size(), 1);
        const QString keptPath = QDir(klt::BackupFolder()).filePath(kept[0]);
        const klt::ParameterFileRead read =
            klt::OpenParameterFile(QFileInfo(keptPath).filesystemAbsoluteFilePath());
        QCOMPARE(read.problem, klt::ReadProblem::None);
        QCOMPARE(read.contents.registers[klt::Output1StartReg], edited);
        QCOMPARE(read.contents.registers[klt::Dac1MinReg], dac1Min);
        QCOMPARE(read.contents.registers[klt::FactoryNumberReg], kDefaultFactoryNumber);
        const QString question = files.questions[0].text;
        QVERIFY2(question.contains(QDir::toNativeSeparators(keptPath)), qPrintable(question));
        QVERIFY2(question.endsWith(QLatin1String("Open this file now?")), qPrintable(question));

        QCOMPARE(files.confirmation.has_value(), open);
        if (open) {
            const QStringList rows = files.confirmation->rows;
            QVERIFY2(files.confirmation->keepBoxShown, qPrintable(rows.join('\n')));
            QVERIFY2(std::any_of(rows.begin(), rows.end(),
                                 [&](const QString& row) { return row.endsWith(differs); }),
                     qPrintable(rows.join('\n')));
        }
    }

    // Cancel beside the status line during the full read on connecting: the wait ends at
    // once, nothing stays locked, the window says no sensor is connected, and the next poll
    // reads the sensor as if for the first time.
    void cancelDuringConnectingRead_windowStaysUsable() {
        Bench bench;
        QVERIFY2(bench.start(), qPrintable(bench.emulator.errorString()));
        Watch& watch = *bench.watch;
        TMainForm& form = bench.form();
        QVERIFY(watch.poll()); // wakes the box
        auto* cancel = form.findChild<QToolButton*>(QStringLiteral("CancelReadButton"));
        auto* statusLine = form.findChild<QStatusBar*>(QStringLiteral("StatusLine"));
        QVERIFY(cancel && statusLine);

        QVERIFY(bench.rig->settle());
        const qsizetype from = bench.logSize();
        QTimer& timer = bench.rig->timer1();
        timer.start();
        form.IdleFunction();
        // A few registers in, as a user who has waited long enough.
        const auto registersRead = [statusLine] {
            const QString shown = statusLine->currentMessage();
            const QString prefix = QStringLiteral("Reading sensor ");
            return shown.startsWith(prefix) ? shown.mid(prefix.size()).section(QLatin1Char('/'), 0, 0).toInt()
                                            : 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(registersRead() >= 3, 10000);
        QVERIFY(!cancel->isHidden());
        QVERIFY(Watch::hourglassShown());
        QElapsedTimer elapsed;
        elapsed.start();
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(bench.rig->settle());
        qInfo("the read ended %lld ms after Cancel", static_cast<long long>(elapsed.elapsed()));
        QVERIFY(cancel->isHidden());
        QVERIFY(!Watch::hourglassShown());
        QVERIFY(!form.SensorConnected);
        QCOMPARE(watch.led->color(), Watch::kRed);
        QCOMPARE(watch.statusText->text(), kNotConnected);
        QVERIFY(watch.connectedItemsAre(false));
        QVERIFY(timer.isActive());
        QVERIFY(statusLine->currentMessage().isEmpty());
        // The read stopped where it was: the rest of the registers were never asked for.
        QVERIFY2(!bench.receivedSince(from).contains(QStringLiteral("R 41")),
                 qPrintable(bench.receivedSince(from).join(',')));
        timer.stop();

        QVERIFY(watch.poll());
        QVERIFY(form.SensorConnected);
        QCOMPARE(watch.led->color(), Watch::kGreen);
        QCOMPARE(form.LastFactoryNumber, kDefaultFactoryNumber);
        QVERIFY(watch.connectedItemsAre(true));
        QVERIFY(watch.boxes.isEmpty());
    }

    // A sensor of another family: yellow while it is read, red after, and read again on
    // every poll.
    void anotherFamily_readAgainEveryPoll() {
        Bench bench;
        QVERIFY2(bench.start(QStringLiteral("family 625132000")), qPrintable(bench.emulator.errorString()));
        Watch& watch = *bench.watch;
        TMainForm& form = bench.form();
        QVERIFY(watch.poll());
        for (int poll = 1; poll <= 2; ++poll) {
            qsizetype from = 0;
            QVERIFY(watch.pollHearingAll([&] { from = bench.logSize(); }));
            QCOMPARE(watch.colors(), (QStringList{"yellow", "red"}));
            QCOMPARE(watch.statusText->text(), kNotConnected);
            QCOMPARE(form.LastFactoryNumber, -2);
            QVERIFY(!form.SensorConnected);
            QVERIFY(watch.connectedItemsAre(false));
            QTRY_COMPARE_WITH_TIMEOUT(bench.receivedSince(from),
                                      (QStringList{"R 25"} + klt::test::readAllFrames()), kLogWaitMs);
        }
    }
};

QTEST_MAIN(TestIntegrationSupervisor)
#include "tst_integration_supervisor.moc"
