// Parameter files against the sensor emulator, on the real clock and the real serial code: a
// file saved from one sensor and downloaded into another arrives register by register; No
// sends nothing; a download the sensor refuses is reported and the sensor read afresh; and a
// file of another factory number stays pending through polls, a language switch and a power
// cycle of the sensor.

#include "app/DownloadDifferences.h"
#include "app/MainForm.h"
#include "history/Recorder.h"
#include "history/Store.h"
#include "model/RegisterMap.h"
#include "support/EmulatorProcess.h"
#include "support/FileMenuDriver.h"
#include "support/Frames.h"
#include "support/MainFormRig.h"
#include "support/SupervisorWatch.h"

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using klt::FileRegisters;
using klt::test::DistinctRegisters;
using klt::test::EmulatorProcess;
using klt::test::FileMenuDriver;
using klt::test::ImageValues;
using klt::test::MainFormRig;

namespace {

constexpr int kLogWaitMs = 2000;
// The register the failing download stops at.
constexpr int kRefusedRegister = 20;

// A sensor that is not the emulator's default one: other values in every register, its own
// factory number. Values stay within what the pages can show.
FileRegisters OtherSensor() {
    return DistinctRegisters(3000);
}

// The window connected to the emulator's sensor, with the File menu at hand.
struct Bench {
    EmulatorProcess emulator;
    std::unique_ptr<MainFormRig> rig;
    std::unique_ptr<FileMenuDriver> files;

    QString start(int language = 0, const QStringList& faults = {}) {
        EmulatorProcess::Settings settings;
        settings.faults = faults;
        if (!emulator.start(settings))
            return QStringLiteral("emulator: ") + emulator.errorString();
        rig = std::make_unique<MainFormRig>(language, emulator.devicePath());
        files = std::make_unique<FileMenuDriver>(rig->form());
        // These tests move whole files, factory number and calibration included.
        files->keepIdentity = false;
        if (!connect())
            return QStringLiteral("the window did not connect");
        return {};
    }
    TMainForm& form() { return rig->form(); }

    // The first poll wakes the box, the second reads the sensor.
    bool connect() { return form().SensorConnected || rig->connect(); }

    // Turns the emulator's sensor into another one, as if it had been swapped while the
    // box slept, and lets the window read it.
    bool swapSensor(const FileRegisters& registers) {
        for (std::size_t index = 0; index < registers.size(); ++index)
            if (!emulator.command(QStringLiteral("set %1 %2").arg(index).arg(registers[index])))
                return false;
        if (!emulator.command(QStringLiteral("sleep")))
            return false;
        rig->poll();
        return !form().SensorConnected && connect() && ImageValues(form()) == registers;
    }

    // What the sensor's working registers hold, read through the link.
    std::optional<FileRegisters> readBack() {
        FileRegisters values{};
        const bool read = rig->onLink([&](klt::TAnalogCom& com) {
            for (std::size_t index = 0; index < values.size(); ++index) {
                klt::RegisterCell cell;
                if (!com.ReadRegister(static_cast<std::uint8_t>(index), cell))
                    return false;
                values[index] = cell.value;
            }
            return true;
        });
        if (!read)
            return std::nullopt;
        return values;
    }

    QStringList receivedSince(qsizetype from) const { return emulator.receivedSince(from); }
    qsizetype logSize() const { return emulator.logLines().size(); }
    bool updateLit() {
        return form().findChild<QPushButton*>(QStringLiteral("EEPROMUpdateButton"))->isEnabled();
    }
};

QStringList writesUpTo(int last) {
    QStringList out;
    for (int reg = 0; reg <= last; ++reg)
        out << QStringLiteral("W %1").arg(reg);
    return out;
}

} // namespace

class TestIntegrationFiles : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        if (EmulatorProcess::program().isEmpty())
            QSKIP("this platform has no sensor emulator");
        qputenv("HOME", home_.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
    }

    // Saved from the emulator's sensor, opened on another one, confirmed: all 42 registers
    // are written in order, and the sensor gives back exactly the file's values.
    void saveOpenDownload_readsBackTheSameValues() {
        Bench bench;
        const QString failure = bench.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const FileRegisters saved = ImageValues(bench.form());
        const QString file = dir_.filePath(QStringLiteral("emulator.vqm"));
        bench.files->save(file, QStringLiteral("Prüfstand: ä, ö, ü"));
        QVERIFY(QFileInfo::exists(file));

        QVERIFY(bench.swapSensor(OtherSensor()));
        const qsizetype from = bench.logSize();
        bench.files->open(file, true);
        QVERIFY2(bench.files->boxes.isEmpty(), qPrintable(bench.files->boxes.value(0).text));
        QVERIFY(!bench.files->confirmation->notice.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(bench.receivedSince(from), writesUpTo(klt::kRegisterCount - 1), kLogWaitMs);
        QCOMPARE(ImageValues(bench.form()), saved);
        QVERIFY(bench.form().ChangesPending);
        QVERIFY(bench.form().SensorConnected);

        const std::optional<FileRegisters> sensor = bench.readBack();
        QVERIFY(sensor);
        QCOMPARE(*sensor, saved);
    }

    // One acknowledgement swallowed in the middle of the download: the write is sent once
    // more, the download goes through without a word to the user, and the log shows the retry.
    void download_oneLostAnswer_goesThrough() {
        Bench bench;
        const QString failure = bench.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString file = dir_.filePath(QStringLiteral("other.vqm"));
        QVERIFY(klt::test::WriteParameterFile(file, OtherSensor()));
        QVERIFY2(bench.emulator.command(QStringLiteral("lose 20")), qPrintable(bench.emulator.errorString()));

        const qsizetype from = bench.logSize();
        bench.files->open(file, true);
        QVERIFY2(bench.files->boxes.isEmpty(), qPrintable(bench.files->boxes.value(0).text));
        QTRY_COMPARE_WITH_TIMEOUT(bench.receivedSince(from), writesUpTo(klt::kRegisterCount - 1), kLogWaitMs);
        QCOMPARE(bench.emulator.countInLog(QStringLiteral("RX W 20 ")), 2);
        QCOMPARE(bench.emulator.countInLog(QStringLiteral("-- retry:")), 1);
        QVERIFY(bench.form().SensorConnected);
        QVERIFY(bench.form().ChangesPending);
        const std::optional<FileRegisters> sensor = bench.readBack();
        QVERIFY(sensor);
        QCOMPARE(*sensor, OtherSensor());
    }

    // No in the confirmation: not a frame goes to the sensor.
    void answerNo_sendsNothing() {
        Bench bench;
        const QString failure = bench.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const FileRegisters before = ImageValues(bench.form());
        const QString file = dir_.filePath(QStringLiteral("declined.vqm"));
        QVERIFY(klt::test::WriteParameterFile(file, OtherSensor()));

        const qsizetype from = bench.logSize();
        bench.files->open(file, false);
        QVERIFY(bench.files->confirmation);
        // A read of our own marks the end: whatever the window sent reaches the box before it.
        QVERIFY(bench.rig->onLink([](klt::TAnalogCom& com) {
            klt::RegisterCell cell;
            return com.ReadRegister(klt::FactoryNumberReg, cell);
        }));
        QTRY_VERIFY_WITH_TIMEOUT(!bench.receivedSince(from).isEmpty(), kLogWaitMs);
        QCOMPARE(bench.receivedSince(from), QStringList{QStringLiteral("R %1").arg(klt::FactoryNumberReg)});
        QCOMPARE(ImageValues(bench.form()), before);
        QVERIFY(!bench.form().ChangesPending);
    }

    // Two rows cleared in the confirmation: the download still writes every register in
    // order, but those carry the sensor's own values, so the sensor keeps them; the others
    // take the file's. The history's record of the download names the two rows.
    void clearedRows_sensorKeepsThem_recordNamesThem() {
        QTemporaryDir historyDir;
        klt::history::Recorder recorder({historyDir.filePath(QStringLiteral("history.sqlite")), {}},
                                        QStringLiteral("klt-analog-config test"));
        QSignalSpy handled(recorder.TheWriter(), &klt::history::Writer::Handled);
        Bench bench;
        const QString failure = bench.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const FileRegisters sensor = ImageValues(bench.form());
        FileRegisters file = sensor;
        file[klt::LengthReg] = sensor[klt::LengthReg] + 250;
        file[klt::OffsetReg] = sensor[klt::OffsetReg] + 70;
        file[klt::VqmMinPeakReg] = sensor[klt::VqmMinPeakReg] + 3;
        file[klt::Function2StartReg] = sensor[klt::Function2StartReg] + 1500;
        const QString name = dir_.filePath(QStringLiteral("chosen.vqm"));
        QVERIFY(klt::test::WriteParameterFile(name, file, QStringLiteral("Linie 3")));
        const QString lengthRow = klt::FieldName(klt::LengthReg, 0);
        const QString startRow = klt::FieldName(klt::Function2StartReg, 0);
        bench.files->untick = {lengthRow, startRow};

        const qsizetype from = bench.logSize();
        bench.files->open(name, true);
        QVERIFY2(bench.files->boxes.isEmpty(), qPrintable(bench.files->boxes.value(0).text));
        QCOMPARE(bench.files->confirmation->rows.size(), 4);
        QCOMPARE(bench.files->confirmation->cleared, (QStringList{startRow, lengthRow}));
        QTRY_COMPARE_WITH_TIMEOUT(bench.receivedSince(from), writesUpTo(klt::kRegisterCount - 1), kLogWaitMs);
        const QStringList frames = bench.emulator.receivedSince(from, EmulatorProcess::WriteValues::Shown);
        for (int reg : {int(klt::LengthReg), int(klt::Function2StartReg), int(klt::Function2GainReg)})
            QVERIFY2(frames.contains(QStringLiteral("W %1 %2").arg(reg).arg(sensor[std::size_t(reg)])),
                     qPrintable(frames.join(QLatin1Char('\n'))));

        FileRegisters expected = file;
        for (int reg : {int(klt::LengthReg), int(klt::Function2StartReg)})
            expected[std::size_t(reg)] = sensor[std::size_t(reg)];
        const std::optional<FileRegisters> inSensor = bench.readBack();
        QVERIFY(inSensor);
        QCOMPARE(*inSensor, expected);
        QCOMPARE(ImageValues(bench.form()), expected);
        QVERIFY(bench.form().ChangesPending);

        QTRY_COMPARE(handled.size(), 1);
        klt::history::Status status;
        const std::vector<klt::history::Record> records =
            klt::history::Store({historyDir.filePath(QStringLiteral("history.sqlite")), {}}).Find({}, status);
        QCOMPARE(records.size(), std::size_t(1));
        QCOMPARE(records[0].action, klt::history::Action::Download);
        QCOMPARE(records[0].outcome, klt::history::Outcome::Done);
        QCOMPARE(QString::fromStdString(records[0].message),
                 QStringLiteral("Not written, the sensor kept its values: %1; %2").arg(startRow, lengthRow));
        QCOMPARE(records[0].comment, std::string("Linie 3"));
    }

    // The download stops at register 20, refused or with its answer lost: the error says what
    // each register holds now, the image is cleared, the window no longer connected; once the
    // sensor answers again it is read in full rather than shown from the cleared image.
    void failedDownload_reportsClearsAndRereads_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("english, refused")
            << 0 << "nak"
            << "Error while writing parameters to sensor\nRegisters 0 to 19 hold the file's values; register "
               "20 (Output2RangeStartReg) is unknown: the sensor refused it, so it most likely keeps its old "
               "value; registers 21 to 41 hold their old values. Nothing was stored in the EEPROM."
            << "Communication Error";
        QTest::newRow("german, refused")
            << 1 << "nak"
            << "Fehler beim Schreiben der Parameter\nRegister 0 bis 19 enthalten die Werte der Datei; "
               "Register 20 (Output2RangeStartReg) ist unbekannt: Der Sensor hat es abgelehnt und behält "
               "wohl seinen alten Wert; Register 21 bis 41 enthalten ihre alten Werte. Im EEPROM wurde "
               "nichts gespeichert."
            << "Kommunikationsfehler";
        // The frame took effect; only its answer came garbled.
        QTest::newRow("english, answer lost")
            << 0 << "garbage"
            << "Error while writing parameters to sensor\nRegisters 0 to 19 hold the file's values; register "
               "20 (Output2RangeStartReg) is unknown: its answer was lost, so it holds either the file's "
               "value or its old one; registers 21 to 41 hold their old values. Nothing was stored in the "
               "EEPROM."
            << "Communication Error";
    }

    void failedDownload_reportsClearsAndRereads() {
        QFETCH(int, language);
        QFETCH(QString, fault);
        QFETCH(QString, text);
        QFETCH(QString, title);
        Bench bench;
        const QString failure = bench.start(language);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const FileRegisters sensor = ImageValues(bench.form());
        FileRegisters file = OtherSensor();
        file[klt::FactoryNumberReg] = sensor[klt::FactoryNumberReg];
        const QString name = dir_.filePath(QStringLiteral("refused.vqm"));
        QVERIFY(klt::test::WriteParameterFile(name, file));
        QVERIFY(bench.emulator.command(QStringLiteral("%1 %2").arg(fault).arg(kRefusedRegister)));

        const qsizetype from = bench.logSize();
        bench.files->open(name, true);
        QTRY_COMPARE_WITH_TIMEOUT(bench.receivedSince(from), writesUpTo(kRefusedRegister), kLogWaitMs);
        QCOMPARE(bench.files->boxes.size(), 1);
        QCOMPARE(bench.files->boxes[0].text, text);
        QCOMPARE(bench.files->boxes[0].title, title);
        TMainForm& form = bench.form();
        QVERIFY(!form.SensorConnected);
        QVERIFY(!form.ChangesPending);
        QVERIFY(!form.findChild<QTabWidget*>(QStringLiteral("ParameterPage"))->isEnabled());
        for (int index = 0; index < klt::kRegisterCount; ++index) {
            const klt::RegisterCell& cell = form.Image()[static_cast<std::size_t>(index)];
            QVERIFY2(cell.value == 0 && !cell.valid,
                     qPrintable(QStringLiteral("cell %1 not cleared").arg(index)));
        }

        QVERIFY(bench.emulator.command(QStringLiteral("clear %1").arg(kRefusedRegister)));
        const qsizetype fromPoll = bench.logSize();
        bench.rig->poll();
        QVERIFY(form.SensorConnected);
        QTRY_COMPARE_WITH_TIMEOUT(bench.receivedSince(fromPoll),
                                  QStringList{"R 25"} + klt::test::readAllFrames(), kLogWaitMs);
        // What the sensor holds now: the file up to the register that stopped the download
        // (and that one too where it took the frame), its own after it.
        FileRegisters expected = sensor;
        const int taken = kRefusedRegister + (fault == QLatin1String("garbage") ? 1 : 0);
        std::copy(file.begin(), file.begin() + taken, expected.begin());
        QCOMPARE(ImageValues(form), expected);
        QVERIFY(form.findChild<QTabWidget*>(QStringLiteral("ParameterPage"))->isEnabled());
    }

    // A file of another sensor carries its factory number into this one. The download stays
    // pending: the polls that follow, and the new connection after a language switch, write
    // it back instead of reading the sensor afresh and darkening the update button.
    void anotherSensorsFile_staysPendingAcrossPollsAndLanguageSwitch() {
        Bench bench;
        const QString failure = bench.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const FileRegisters file = OtherSensor();
        const QString name = dir_.filePath(QStringLiteral("another.vqm"));
        QVERIFY(klt::test::WriteParameterFile(name, file));
        bench.files->open(name, true);
        QVERIFY(bench.form().ChangesPending);

        for (int poll = 1; poll <= 2; ++poll) {
            bench.rig->poll();
            QVERIFY(bench.form().SensorConnected);
            QVERIFY2(bench.updateLit(), qPrintable(QStringLiteral("dark after poll %1").arg(poll)));
        }
        bench.form().findChild<QAction*>(QStringLiteral("Deutsch"))->trigger();
        const qsizetype from = bench.logSize();
        bench.rig->poll();
        QVERIFY(bench.form().SensorConnected);
        QTRY_COMPARE_WITH_TIMEOUT(bench.receivedSince(from),
                                  QStringList{"R 25"} + klt::test::identityFrames().mid(1) +
                                      klt::test::writeAllFrames(),
                                  kLogWaitMs);
        QVERIFY(bench.form().ChangesPending);
        QVERIFY(bench.updateLit());
        QCOMPARE(ImageValues(bench.form()), file);
        const std::optional<FileRegisters> sensor = bench.readBack();
        QVERIFY(sensor);
        QCOMPARE(*sensor, file);
    }

    // The same sensor switched off and on before the download of another sensor's file was
    // stored: it answers with the factory number its EEPROM still holds, and the window,
    // knowing it by that number too, sends the download again instead of reading it afresh.
    void anotherSensorsFile_powerCycleBeforeStoring_downloadSentAgain() {
        Bench bench;
        const QString failure = bench.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const FileRegisters file = OtherSensor();
        const QString name = dir_.filePath(QStringLiteral("another.vqm"));
        QVERIFY(klt::test::WriteParameterFile(name, file));
        bench.files->open(name, true);
        QVERIFY(bench.form().ChangesPending);

        QVERIFY(bench.emulator.command(QStringLiteral("power-cycle")));
        bench.rig->poll(); // the box sleeps: lost, woken
        QVERIFY(!bench.form().SensorConnected);
        const qsizetype from = bench.logSize();
        bench.rig->poll();
        QVERIFY(bench.form().SensorConnected);
        QTRY_COMPARE_WITH_TIMEOUT(bench.receivedSince(from),
                                  QStringList{"R 25"} + klt::test::identityFrames().mid(1) +
                                      klt::test::writeAllFrames(),
                                  kLogWaitMs);
        QVERIFY(bench.form().ChangesPending);
        QVERIFY(bench.updateLit());
        QCOMPARE(bench.form().LastFactoryNumber, file[klt::FactoryNumberReg]);
        const std::optional<FileRegisters> sensor = bench.readBack();
        QVERIFY(sensor);
        QCOMPARE(*sensor, file);
    }
};

QTEST_MAIN(TestIntegrationFiles)
#include "tst_integration_files.moc"
