// Editing in the real main window on the scripted box: what a refused write leaves behind
// once the next poll has found the sensor again, and the output edits the calibration page
// has run again through the page host.

#include "app/MainForm.h"
#include "model/RegisterMap.h"
#include "pages/CalibrationPage.h"
#include "support/Frames.h"
#include "support/MainFormRig.h"
#include "support/SupervisorWatch.h"
#include "widgets/EditedMark.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using klt::test::FakeSerial;
using klt::test::MainFormRig;
using Watch = klt::test::SupervisorWatch;

namespace {

constexpr std::int32_t kFactoryNumber = 23110457;
constexpr std::int32_t kOtherFactoryNumber = 23110999;

// A sensor with both outputs in use: output 1 at 4-20 mA from 4000 to 20000 µA, function 1
// over the whole rod. Every register not named here is zero.
void putSensor(klt::emu::SensorModel& sensor) {
    for (int i = 0; i < klt::proto::kRegisterCount; ++i)
        sensor.setWorkingRegister(i, 0);
    sensor.setWorkingRegister(klt::Function1StartReg, 0);
    sensor.setWorkingRegister(klt::Function1EndReg, 1000000);
    sensor.setWorkingRegister(klt::Dac1MinReg, 0);
    sensor.setWorkingRegister(klt::Dac1MaxReg, 20000);
    sensor.setWorkingRegister(klt::Output1StartReg, 13107); // 4000 µA
    sensor.setWorkingRegister(klt::Output1SpanReg, 52428);  // 16000 µA more at the end
    sensor.setWorkingRegister(klt::Dac2MinReg, 0);
    sensor.setWorkingRegister(klt::Dac2MaxReg, 10000);
    sensor.setWorkingRegister(klt::Channel1SetupReg, 0x10001);
    sensor.setWorkingRegister(klt::Channel2SetupReg, 0x20000);
    sensor.setWorkingRegister(klt::FactoryNumberReg, kFactoryNumber);
    sensor.setWorkingRegister(klt::SensorSetupReg, (5 << 16) | (3 << 20));
}

QStringList framesFrom(const FakeSerial& fake, std::size_t from) {
    QStringList out;
    const auto& frames = fake.frames();
    for (std::size_t i = from; i < frames.size(); ++i) {
        const auto& frame = frames[i];
        out << (frame.isWrite() ? QStringLiteral("W %1 %2").arg(frame.address()).arg(frame.value())
                                : QStringLiteral("R %1").arg(frame.address()));
    }
    return out;
}

// Types keys at the end of field's text and commits them with Enter.
void typeAndEnter(QLineEdit* field, const QString& keys) {
    QTest::keyClicks(field, keys);
    QTest::keyClick(field, Qt::Key_Return);
}

QStringList addressesOf(const QStringList& frames) {
    QStringList out;
    for (const QString& frame : frames)
        out << frame.section(' ', 0, 1);
    return out;
}

} // namespace

class TestEditingWindow : public QObject {
    Q_OBJECT

private slots:
    // A refused write leaves the refused value in the image and on the page. The next poll
    // that finds the sensor reads it afresh (never writes the image back to it), the page
    // shows what the sensor holds, and the update button comes back when edits the sensor did
    // take are still unstored, unless another sensor answers.
    void refusedWrite_nextPollReadsTheSensor_data() {
        QTest::addColumn<bool>("editBefore");
        QTest::addColumn<bool>("editAfter");
        QTest::addColumn<bool>("otherSensor");
        QTest::addColumn<bool>("pendingAfter");
        QTest::newRow("nothing pending") << false << false << false << false;
        QTest::newRow("accepted edit before") << true << false << false << true;
        QTest::newRow("accepted edit after") << false << true << false << true;
        QTest::newRow("another sensor answers") << true << false << true << false;
    }
    void refusedWrite_nextPollReadsTheSensor() {
        QFETCH(bool, editBefore);
        QFETCH(bool, editAfter);
        QFETCH(bool, otherSensor);
        QFETCH(bool, pendingAfter);
        MainFormRig rig(0, MainFormRig::Port::Fake);
        putSensor(rig.fake.sensor());
        Watch watch(rig);
        QVERIFY(watch.connect());
        TMainForm& form = rig.form();
        auto* start = form.findChild<QLineEdit*>(QStringLiteral("Output1StartOut"));
        auto* minPosition = form.findChild<QLineEdit*>(QStringLiteral("Function1MinPosition"));
        auto* maxPosition = form.findChild<QLineEdit*>(QStringLiteral("Function1MaxPosition"));
        QCOMPARE(start->text(), QStringLiteral("4000"));

        if (editBefore) {
            QTest::keyClick(minPosition, Qt::Key_A, Qt::ControlModifier);
            typeAndEnter(minPosition, QStringLiteral("5"));
        }
        rig.fake.setRule(klt::Output1StartReg, FakeSerial::Rule::Nak);
        std::size_t from = rig.fake.frames().size();
        typeAndEnter(start, QStringLiteral("9"));
        QCOMPARE(addressesOf(framesFrom(rig.fake, from)), QStringList{"W 4"});
        QCOMPARE(watch.boxes.size(), 1);
        QVERIFY2(watch.boxes[0].text.startsWith(QLatin1String(
                     "Communication Error\nThe change was not confirmed. Unknown: register 4 ")),
                 qPrintable(watch.boxes[0].text));
        QVERIFY(!form.SensorConnected);
        QVERIFY(!form.ChangesPending);
        QVERIFY(!watch.updateButton->isEnabled());
        QCOMPARE(start->text(), QStringLiteral("40009"));
        rig.fake.clearRule(klt::Output1StartReg);
        if (editAfter)
            typeAndEnter(maxPosition, QStringLiteral("7"));
        if (otherSensor)
            rig.fake.sensor().setWorkingRegister(klt::FactoryNumberReg, kOtherFactoryNumber);

        from = rig.fake.frames().size();
        QVERIFY(watch.poll());
        QVERIFY(form.SensorConnected);
        QCOMPARE(addressesOf(framesFrom(rig.fake, from)), QStringList{"R 25"} + klt::test::readAllFrames());
        QCOMPARE(start->text(), QStringLiteral("4000"));
        QCOMPARE(form.ChangesPending, pendingAfter);
        QCOMPARE(watch.updateButton->isEnabled(), pendingAfter);
        QCOMPARE(form.LastFactoryNumber, otherSensor ? kOtherFactoryNumber : kFactoryNumber);
        // What the sensor took before stays on the page, as the sensor holds it.
        if (editBefore)
            QCOMPARE(minPosition->text(), QStringLiteral("5.000"));
        QCOMPARE(watch.boxes.size(), 1);

        // The poll after that is an ordinary one again.
        from = rig.fake.frames().size();
        QVERIFY(watch.poll());
        QCOMPARE(addressesOf(framesFrom(rig.fake, from)), QStringList{"R 25"});
    }

    // A refused write whose re-read fails: the next poll reads again, and still gives the
    // update button back for the edits the sensor took.
    void refusedWrite_rereadFails_nextPollReadsAgain() {
        MainFormRig rig(0, MainFormRig::Port::Fake);
        putSensor(rig.fake.sensor());
        Watch watch(rig);
        QVERIFY(watch.connect());
        TMainForm& form = rig.form();
        typeAndEnter(form.findChild<QLineEdit*>(QStringLiteral("Function1MinPosition")), QStringLiteral("5"));
        rig.fake.setRule(klt::Output1StartReg, FakeSerial::Rule::Nak);
        typeAndEnter(form.findChild<QLineEdit*>(QStringLiteral("Output1StartOut")), QStringLiteral("1"));
        QVERIFY(!form.ChangesPending);
        rig.fake.setRule(klt::Output1StartReg, FakeSerial::Rule::Silent); // the read fails now
        QVERIFY(watch.poll());
        QVERIFY(!form.SensorConnected);
        QVERIFY(!form.ChangesPending);
        rig.fake.clearRule(klt::Output1StartReg);
        const std::size_t from = rig.fake.frames().size();
        QVERIFY(watch.poll());
        QVERIFY(form.SensorConnected);
        QCOMPARE(addressesOf(framesFrom(rig.fake, from)), QStringList{"R 25"} + klt::test::readAllFrames());
        QVERIFY(form.ChangesPending);
        QVERIFY(watch.updateButton->isEnabled());
    }

    // An output edit whose first write the sensor took and whose second it refused: the
    // re-read shows the new start in the sensor's working registers, unstored, so the update
    // button is back although nothing was pending before.
    void partialEdit_rereadGivesTheUpdateButtonBack() {
        MainFormRig rig(0, MainFormRig::Port::Fake);
        putSensor(rig.fake.sensor());
        Watch watch(rig);
        QVERIFY(watch.connect());
        TMainForm& form = rig.form();
        const std::int32_t startBefore = rig.fake.sensor().workingRegister(klt::Output1StartReg);
        rig.fake.setRule(klt::Output1StartReg + 1, FakeSerial::Rule::Nak);
        std::size_t from = rig.fake.frames().size();
        typeAndEnter(form.findChild<QLineEdit*>(QStringLiteral("Output1StartOut")), QStringLiteral("9"));
        QCOMPARE(addressesOf(framesFrom(rig.fake, from)), (QStringList{"W 4", "W 5"}));
        QCOMPARE(watch.boxes.size(), 1);
        QVERIFY(!form.ChangesPending);
        QVERIFY(rig.fake.sensor().workingRegister(klt::Output1StartReg) != startBefore);

        rig.fake.clearRule(klt::Output1StartReg + 1);
        from = rig.fake.frames().size();
        QVERIFY(watch.poll());
        QCOMPARE(addressesOf(framesFrom(rig.fake, from)), QStringList{"R 25"} + klt::test::readAllFrames());
        QVERIFY(form.SensorConnected);
        QVERIFY(form.ChangesPending);
        QVERIFY(watch.updateButton->isEnabled());
    }

    // Leaving a field with bad text by a click on another tab: the message comes once, and
    // the field's page comes back to the front with the focus in the field.
    void badEntry_leftForAnotherTab_pageComesBack() {
        MainFormRig rig(0, MainFormRig::Port::Fake);
        putSensor(rig.fake.sensor());
        Watch watch(rig);
        QVERIFY(watch.connect());
        TMainForm& form = rig.form();
        form.show();
        rig.timer1().stop(); // the test polls by itself
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* tabs = form.findChild<QTabWidget*>(QStringLiteral("ParameterPage"));
        auto* output1 = form.findChild<QWidget*>(QStringLiteral("Output1"));
        auto* start = form.findChild<QLineEdit*>(QStringLiteral("Output1StartOut"));
        tabs->setCurrentWidget(output1);
        start->setFocus();
        QTRY_VERIFY(start->hasFocus());
        QTest::keyClick(start, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(start, QStringLiteral("x"));

        tabs->setCurrentIndex(0); // a click on "Function 1"
        QCOMPARE(watch.boxes.size(), 1);
        QCOMPARE(watch.boxes[0].text, QStringLiteral("Please enter a valid start value"));
        QCOMPARE(form.MissedPolls, 65535u);
        QTRY_COMPARE(tabs->currentWidget(), output1);
        QTRY_VERIFY(start->hasFocus());
        QCOMPARE(start->text(), QStringLiteral("x"));
        QCOMPARE(watch.boxes.size(), 1);
    }

    // The calibration page's way in, as the window wires it: the output page's start, end and
    // error handlers in that order, each writing its registers against the range the image
    // holds now.
    void rangeChanged_rerunsTheOutputEdits() {
        MainFormRig rig(0, MainFormRig::Port::Fake);
        putSensor(rig.fake.sensor());
        rig.fake.sensor().setWorkingRegister(klt::Output2ErrorReg, 65536);
        Watch watch(rig);
        QVERIFY(watch.connect());
        TMainForm& form = rig.form();
        // The range moved in the image only, as a calibration edit leaves it before its write.
        form.AnalogCom()->ParameterImage[klt::Dac2MaxReg].value = 20000;
        auto* calibration = form.findChild<TCalibrationPage*>(QStringLiteral("Calibration"));
        QVERIFY(calibration);
        const std::size_t from = rig.fake.frames().size();
        emit calibration->RangeChanged(2);
        // The page shows 0 to 0 mV and 10000 mV under error, now half the range.
        const QStringList range{"W 16 0", "W 17 0", "W 20 0", "W 21 0"};
        QCOMPARE(framesFrom(rig.fake, from), range + range + QStringList{"W 23 32768"});
        QVERIFY(form.ChangesPending);
        for (const char* name : {"Output2StartOut", "Output2EndOut", "Output2GlobErr"})
            QVERIFY2(klt::IsMarkedEdited(form.findChild<QLineEdit*>(QLatin1String(name))), name);
        QVERIFY(!klt::IsMarkedEdited(form.findChild<QLineEdit*>(QStringLiteral("Output1StartOut"))));
        QVERIFY(watch.boxes.isEmpty());
    }
};

QTEST_MAIN(TestEditingWindow)
#include "tst_editing_window.moc"
