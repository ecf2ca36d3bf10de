// The command-line tool and the window change a sensor alike: for the same edit, download and
// store, the frames that write into the sensor are the same bytes in the same order, whoever
// sends them. Each side gets a fresh emulator with the same sensor; the tool runs as a script
// runs it, the window is typed into and clicked as a user does.
//
// Only the write frames are compared. The reads around them are each program's own: the window
// polls, the tool checks the sensor's identity before and after its work. The wake-up and the
// security bit belong to making contact, which each does at its own time.

#include "app/MainForm.h"
#include "model/SpecialAddresses.h"
#include "support/CliRunner.h"
#include "support/EmulatorProcess.h"
#include "support/FileMenuDriver.h"
#include "support/MainFormRig.h"
#include "support/SupervisorWatch.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using klt::test::EmulatorProcess;
using klt::test::MainFormRig;

namespace {

// The emulator writes its log beside its answers; the last lines may come a moment later.
constexpr int kLogWaitMs = 2000;

// The frames written into the sensor from log line `from` on, as the bytes the box received
// ("W 4 00 00 80 00 ..."). A frame sent once more because its answer went astray counts once,
// as EmulatorProcess::receivedSince counts it: what is compared is what each program meant.
QStringList sensorWrites(const EmulatorProcess& emulator, qsizetype from = 0) {
    QStringList frames;
    QString previous;
    for (const QString& line : emulator.logLines().mid(from)) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() < 4 || words[1] != QLatin1String("RX") || words[2] != QLatin1String("W"))
            continue;
        const int address = words[3].toInt();
        if (address == klt::WakeAddress || address == klt::SecurityBitAddress)
            continue;
        const QString frame = words.mid(2).join(QLatin1Char(' '));
        if (frame != previous)
            frames << frame;
        previous = frame;
    }
    return frames;
}

// A file unlike the emulator's sensor in every register, so that a download changes them all.
bool writeOtherSensor(const QString& path) {
    return klt::test::WriteParameterFile(path, klt::test::DistinctRegisters(5000));
}

} // namespace

class TestIntegrationSameFrames : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

private slots:
    void initTestCase() {
        if (EmulatorProcess::program().isEmpty())
            QSKIP("this platform has no sensor emulator");
        QVERIFY(writeOtherSensor(folder_.filePath(QStringLiteral("other.vqm"))));
    }

    void sameChange_sameFramesFromToolAndWindow_data() {
        QTest::addColumn<QStringList>("tool"); // the tool's command line after --port
        QTest::addColumn<QString>("field");    // the window's field the value is pasted into
        QTest::addColumn<QString>("text");     // the value
        QTest::addColumn<bool>("download");    // the window opens other.vqm, identity and all
        QTest::addColumn<bool>("store");       // the window's Update button
        QTest::addColumn<bool>("factory");     // the window with its factory pages
        const QString file = folder_.filePath(QStringLiteral("other.vqm"));
        QTest::newRow("output start value")
            << QStringList{"set", "Output1StartReg", "2000"} << "Output1StartOut"
            << "2000" << false << false << false;
        QTest::newRow("output end value")
            << QStringList{"set", "Output2RangeEndReg", "9000"} << "Output2EndOut"
            << "9000" << false << false << false;
        QTest::newRow("error value") << QStringList{"set", "Output1ErrorReg", "3600"} << "Output1GlobErr"
                                     << "3600" << false << false << false;
        QTest::newRow("function end point, with its gain")
            << QStringList{"set", "Function1EndReg", "750.5"} << "Function1MaxPosition"
            << "750.5" << false << false << false;
        QTest::newRow("function start point, stored")
            << QStringList{"set", "Function2StartReg", "12.5", "--store"} << "Function2MinPosition"
            << "12.5" << false << true << false;
        QTest::newRow("DAC maximum: outputs encoded anew, the calibration last")
            << QStringList{"set", "Dac1MaxReg", "24000"} << "MaxOut1"
            << "24000" << false << false << true;
        QTest::newRow("download") << QStringList{"load", file, "--with-identity", "--no-backup"} << QString()
                                  << QString() << true << false << false;
        QTest::newRow("download, stored")
            << QStringList{"load", file, "--with-identity", "--no-backup", "--store"} << QString()
            << QString() << true << true << false;
    }

    void sameChange_sameFramesFromToolAndWindow() {
        QFETCH(QStringList, tool);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, download);
        QFETCH(bool, store);
        QFETCH(bool, factory);

        EmulatorProcess toolSensor;
        QVERIFY2(toolSensor.start(), qPrintable(toolSensor.errorString()));
        const klt::test::CliRun run =
            klt::test::runCli(QStringList{"--port", toolSensor.devicePath()} + tool);
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        QStringList toolFrames;
        // The tool's last frame is its store or its last write: the log has it once the
        // frame count stops short of nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!(toolFrames = sensorWrites(toolSensor)).isEmpty(), kLogWaitMs);
        QVERIFY(toolSensor.stop());
        toolFrames = sensorWrites(toolSensor);

        EmulatorProcess windowSensor;
        QVERIFY2(windowSensor.start(), qPrintable(windowSensor.errorString()));
        MainFormRig rig(0, windowSensor.devicePath(), factory);
        klt::test::SupervisorWatch watch(rig);
        QVERIFY2(watch.connect(), "the window did not connect");
        const qsizetype from = windowSensor.logLines().size();
        std::optional<klt::test::FileMenuDriver> files;
        if (download) {
            files.emplace(rig.form());
            files->keepIdentity = false;
            files->open(folder_.filePath(QStringLiteral("other.vqm")), true);
        }
        if (!field.isEmpty()) {
            auto* edit = rig.form().findChild<QLineEdit*>(field);
            QVERIFY2(edit, qPrintable(field));
            // The whole value at once, as a paste puts it (typed key by key with "Write while
            // typing" on, every key would write the value it leaves), committed with Enter.
            edit->setFocus();
            edit->selectAll();
            edit->insert(text);
            QTest::keyClick(edit, Qt::Key_Return);
        }
        QVERIFY(rig.settle());
        if (store) {
            auto* update = rig.form().findChild<QPushButton*>(QStringLiteral("EEPROMUpdateButton"));
            QVERIFY(update && update->isEnabled());
            update->click();
            QVERIFY(rig.settle());
        }
        QTRY_COMPARE_WITH_TIMEOUT(sensorWrites(windowSensor, from), toolFrames, kLogWaitMs);
        if (!download)
            QVERIFY2(watch.boxes.isEmpty(), "the window showed a message");
    }
};

QTEST_MAIN(TestIntegrationSameFrames)
#include "tst_integration_sameframes.moc"
