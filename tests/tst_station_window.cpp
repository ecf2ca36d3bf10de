// The production station's window against emulated boxes, as the operator sees it: a panel per
// box that goes green with the sensor's number, counters that agree, "confirm each sensor" with
// Space, German throughout, and a close under running boxes that waits for them without ever
// blocking the window.
#include "support/EmulatorProcess.h"

#include "app/station/StationForm.h"
#include "files/ParameterFile.h"
#include "model/FactorySensor.h"
#include "model/RegisterMap.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using klt::test::EmulatorProcess;

namespace {

std::optional<klt::station::BatchFile> BatchFile(const QTemporaryDir& dir) {
    klt::RegisterValues values = klt::FactorySensorRegisters();
    values[klt::LengthReg] = 1100;
    klt::FileRegisters registers{};
    std::copy(values.begin(), values.end(), registers.begin());
    const auto built = klt::BuildParameterFile("batch", {2026, 12, 14}, registers);
    const QString path = dir.filePath("line-7.vqm");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    file.write(reinterpret_cast<const char*>(built.bytes.data()), static_cast<qint64>(built.bytes.size()));
    file.close();
    std::string why;
    return klt::station::LoadBatchFile(path.toStdString(), why);
}

// A box with the sensor of that number on it.
EmulatorProcess::Settings WithSensor(int number) {
    EmulatorProcess::Settings settings;
    settings.faults << QStringLiteral("insert %1").arg(number);
    return settings;
}

QString Text(const TStationForm& form, const QString& name) {
    const auto* label = form.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<no %1>").arg(name);
}

} // namespace

class TestStationWindow : public QObject {
    Q_OBJECT

private slots:
    // Two boxes, English and German: both panels end in the verdict with the sensor's number,
    // the counters and the file's name and SHA-256 are shown in the language chosen.
    void twoBoxes_panelsShowTheVerdictAndTheNumber_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("counters");
        QTest::addColumn<QString>("sensor");
        QTest::newRow("English") << 0 << "PASS"
                                 << "Passed 2    Failed 0"
                                 << "sensor 33000101";
        QTest::newRow("German") << 1 << "BESTANDEN"
                                << "Bestanden 2    Fehler 0"
                                << "Sensor 33000101";
    }
    void twoBoxes_panelsShowTheVerdictAndTheNumber() {
        QFETCH(int, language);
        QFETCH(QString, pass);
        QFETCH(QString, counters);
        QFETCH(QString, sensor);
        QTemporaryDir dir;
        EmulatorProcess first;
        EmulatorProcess second;
        QVERIFY2(first.start(WithSensor(33000101)), qPrintable(first.errorString()));
        QVERIFY2(second.start(WithSensor(33000102)), qPrintable(second.errorString()));
        auto file = BatchFile(dir);
        QVERIFY(file);
        TStationForm form(*file, {first.devicePath(), second.devicePath()},
                          static_cast<std::uint8_t>(language));
        form.show();
        QVERIFY(Text(form, "StationFile").endsWith("line-7.vqm"));
        QVERIFY(Text(form, "StationSha256").endsWith(QString::fromStdString(file->sha256)));
        QVERIFY(form.StartStation());
        QTRY_VERIFY_WITH_TIMEOUT(form.Count().passed + form.Count().failed == 2, 120000);
        QCOMPARE(form.Count().passed, 2);
        QTRY_COMPARE(Text(form, "StationState1"), pass);
        QTRY_COMPARE(Text(form, "StationState2"), pass);
        QCOMPARE(Text(form, "StationDetail1"), sensor);
        QVERIFY2(Text(form, "StationCounters").startsWith(counters),
                 qPrintable(Text(form, "StationCounters")));
        if (!qEnvironmentVariableIsEmpty("KLT_STATION_SCREENSHOT"))
            form.grab().save(qEnvironmentVariable("KLT_STATION_SCREENSHOT") + QString::number(language) +
                             ".png");
        form.close();
        QTRY_VERIFY(!form.isVisible());
    }

    // With "confirm each sensor" the sensor waits, amber, until Space; then it is programmed.
    void confirmEach_waitsForSpace() {
        QTemporaryDir dir;
        EmulatorProcess box;
        QVERIFY2(box.start(WithSensor(33000201)), qPrintable(box.errorString()));
        auto file = BatchFile(dir);
        QVERIFY(file);
        TStationForm form(*file, {box.devicePath()}, 0);
        form.show();
        form.findChild<QCheckBox*>("StationConfirmEach")->setChecked(true);
        QVERIFY(form.StartStation());
        QTRY_COMPARE_WITH_TIMEOUT(Text(form, "StationState1"), QStringLiteral("press Program or Space"),
                                  30000);
        const qsizetype logAt = box.logLines().size();
        QTest::qWait(500);
        for (const QString& frame : box.receivedSince(logAt))
            QVERIFY2(!frame.startsWith("W ") || frame.split(' ')[1].toInt() >= klt::kRegisterCount,
                     qPrintable(frame));
        QVERIFY(form.findChild<QPushButton*>("StationProgram1")->isEnabled());
        QTest::keyClick(&form, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(Text(form, "StationState1"), QStringLiteral("PASS"), 60000);
        QVERIFY(!form.findChild<QPushButton*>("StationProgram1")->isEnabled());
    }

    // Closing while a box writes: the window keeps drawing, the box ends after its frame, the
    // window then goes, and the verdict says the sensor was stopped.
    void closeWhileWriting_waitsForTheFrameWithoutBlocking() {
        QTemporaryDir dir;
        EmulatorProcess box;
        QVERIFY2(box.start(WithSensor(33000301)), qPrintable(box.errorString()));
        auto file = BatchFile(dir);
        QVERIFY(file);
        TStationForm form(*file, {box.devicePath()}, 0);
        form.show();
        QVERIFY(form.StartStation());
        QTRY_VERIFY_WITH_TIMEOUT(Text(form, "StationState1").startsWith("writing 5 of"), 30000);
        // The event loop's longest gap while the window closes.
        QElapsedTimer sinceTick;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { longest = std::max(longest, sinceTick.restart()); });
        sinceTick.start();
        ticker.start();
        QElapsedTimer closing;
        closing.start();
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 5000);
        ticker.stop();
        QVERIFY2(Text(form, "StationDetail1").contains("stopped: registers 0 to"),
                 qPrintable(Text(form, "StationDetail1")));
        QCOMPARE(form.Count().failed, 1);
        qInfo("closed %lld ms after the close; longest gap of the event loop meanwhile %lld ms",
              closing.elapsed(), longest);
    }
};

QTEST_MAIN(TestStationWindow)
#include "tst_station_window.moc"
