// The live sensor test through the real main window: the widening axis and the scrolling
// line against scripted readings, demo mode, and every way the test ends (Quit, the window
// manager, Escape, the main window closing) with the supervisor back at work afterwards and
// nothing but magnet readings on the wire meanwhile.

#include "app/MainForm.h"
#include "app/SensorTestDlg.h"
#include "link/Protocol.h"
#include "model/RegisterMap.h"
#include "support/MainFormRig.h"
#include "widgets/AccessKeys.h"
#include "widgets/LiveChart.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <limits>

using klt::test::FakeSerial;
using klt::test::MainFormRig;

namespace {

// Runs TestSensorClick and calls `step` once after every reading (and after every failed
// one), from inside the test's own event loop, until the step has ended the test. A test
// that runs away is ended by the watch, and fails.
struct TestRun {
    int readings = 0;
    bool ranAway = false;
    bool timerRanDuringTest = false;
    bool windowWasModal = false;
};

constexpr int kRunawayLimit = 2000;

TestRun RunSensorTest(TMainForm& form, const std::function<void(TSensorTestDlg&, int readings)>& step) {
    TestRun run;
    int steps = 0;
    bool counting = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = form.findChild<TSensorTestDlg*>();
        if (!dialog || !dialog->TestRunning)
            return;
        if (!counting) {
            // Found after the first reading: every point is a reading, also once the oldest go.
            counting = true;
            run.readings = int(dialog->Series()->count());
            QObject::connect(dialog->Series(), &klt::ChartLine::pointAdded, [&run] { ++run.readings; });
        }
        auto* timer1 = form.findChild<QTimer*>(QStringLiteral("Timer1"));
        run.timerRanDuringTest = run.timerRanDuringTest || timer1->isActive();
        run.windowWasModal = QApplication::activeModalWidget() == dialog;
        if (++steps > kRunawayLimit) {
            dialog->QuitClick();
            run.ranAway = true;
            return;
        }
        step(*dialog, run.readings);
    });
    watch.start();
    form.TestSensorClick();
    return run;
}

QPushButton* QuitButton(TSensorTestDlg& dialog) {
    return dialog.findChild<QPushButton*>(QStringLiteral("Quit"));
}

} // namespace

class TestSensorTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QApplication::restoreOverrideCursor(); }

    // The axis widens to keep 1000 units of room above the highest and below the lowest
    // reading, and never narrows again.
    void axisWidensAroundTheReadings_data() {
        QTest::addColumn<QList<int>>("readings");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        // Readings in µm, the axis in mm.
        QTest::newRow("first reading 50000") << QList<int>{50000} << 0.0 << 51.0;
        QTest::newRow("then 500 lowers the bottom") << QList<int>{50000, 500} << -0.5 << 51.0;
        QTest::newRow("readings above 1000 keep the bottom at 0")
            << QList<int>{5000, 2000, 1001} << 0.0 << 6.0;
        QTest::newRow("a lower reading never narrows the top") << QList<int>{9000, 100} << -0.9 << 10.0;
        QTest::newRow("negative positions keep the top at 0") << QList<int>{-3000, -2500} << -4.0 << 0.0;
        QTest::newRow("largest reading") << QList<int>{std::numeric_limits<int>::max()} << 0.0
                                         << (std::numeric_limits<int>::max() + 1000.0) / 1000.0;
        QTest::newRow("smallest reading") << QList<int>{std::numeric_limits<int>::min()}
                                          << (std::numeric_limits<int>::min() - 1000.0) / 1000.0 << 0.0;
    }
    void axisWidensAroundTheReadings() {
        QFETCH(QList<int>, readings);
        QFETCH(double, lower);
        QFETCH(double, upper);
        MainFormRig rig(0, MainFormRig::Port::Fake);
        for (int value : readings)
            rig.fake.replyToRead(klt::proto::Magnet1Address, FakeSerial::Reply::value(value));
        double shownLower = 0, shownUpper = 0;
        QString shownValue;
        const TestRun run = RunSensorTest(rig.form(), [&](TSensorTestDlg& dialog, int count) {
            if (count < int(readings.size()))
                return;
            shownLower = dialog.LeftAxis()->min();
            shownUpper = dialog.LeftAxis()->max();
            shownValue = dialog.findChild<QLineEdit*>(QStringLiteral("Value"))->text();
            dialog.QuitClick();
        });
        QVERIFY(!run.ranAway);
        QCOMPARE(shownLower, lower);
        QCOMPARE(shownUpper, upper);
        QCOMPARE(shownValue, QString::number(readings.last() / 1000.0, 'f', 3) + QStringLiteral(" mm"));
    }

    void axisStartsAtItsDesignedRange() {
        MainFormRig rig(0, MainFormRig::Port::Fake);
        // A box that refuses the address: no reading ever succeeds.
        rig.fake.setRule(klt::proto::Magnet1Address, FakeSerial::Rule::Nak);
        int attempts = 0;
        double lower = 0, upper = 0;
        QString value = QStringLiteral("untouched");
        int points = 0;
        RunSensorTest(rig.form(), [&](TSensorTestDlg& dialog, int) {
            if (++attempts < 3)
                return;
            lower = dialog.LeftAxis()->min();
            upper = dialog.LeftAxis()->max();
            value = dialog.findChild<QLineEdit*>(QStringLiteral("Value"))->text();
            points = int(dialog.Series()->count());
            dialog.QuitClick();
        });
        QCOMPARE(lower, TSensorTestDlg::kDesignedAxisMin / 1000.0);
        QCOMPARE(upper, TSensorTestDlg::kDesignedAxisMax / 1000.0);
        QCOMPARE(value, QString());
        // No line from a position the magnet never had.
        QCOMPARE(points, 0);
    }

    // Until a page is full the line grows; from the 301st reading on, the oldest point goes
    // for every new one and the bottom axis moves along.
    void lineScrollsAfterAFullPage_data() {
        QTest::addColumn<int>("readings");
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("firstX");
        QTest::newRow("one reading") << 1 << 1 << 1.0;
        QTest::newRow("page almost full") << 299 << 299 << 1.0;
        QTest::newRow("300th reading") << 300 << 300 << 1.0;
        QTest::newRow("301st reading drops the first") << 301 << 300 << 2.0;
        QTest::newRow("305th reading") << 305 << 300 << 6.0;
    }
    void lineScrollsAfterAFullPage() {
        QFETCH(int, readings);
        QFETCH(int, points);
        QFETCH(double, firstX);
        MainFormRig rig(0, MainFormRig::Port::Fake);
        // Reading n is n * 10, so each point tells which reading it was.
        for (int n = 1; n <= readings; ++n)
            rig.fake.replyToRead(klt::proto::Magnet1Address, FakeSerial::Reply::value(n * 10));
        QList<QPointF> line;
        double axisMin = -1, axisMax = -1;
        RunSensorTest(rig.form(), [&](TSensorTestDlg& dialog, int count) {
            if (count < readings)
                return;
            line = dialog.Series()->points();
            axisMin = dialog.BottomAxis()->min();
            axisMax = dialog.BottomAxis()->max();
            dialog.QuitClick();
        });
        QCOMPARE(int(line.size()), points);
        QCOMPARE(line.first().x(), firstX);
        // Reading n is n * 10 µm, drawn in mm.
        QCOMPARE(line.first().y(), firstX * 10 / 1000.0);
        QCOMPARE(line.last(), QPointF(readings, readings * 10 / 1000.0));
        QCOMPARE(axisMin, firstX);
        QCOMPARE(axisMax, firstX + TSensorTestDlg::kPointsPerPage);
    }

    // The readings follow each other with the 10 ms settle and the purge in front of each,
    // whatever the window does in between.
    void eachReading_startsWithTheSettle() {
        MainFormRig rig(0, MainFormRig::Port::Fake);
        rig.clock.clearEvents();
        RunSensorTest(rig.form(), [&](TSensorTestDlg& dialog, int count) {
            if (count >= 3)
                dialog.QuitClick();
        });
        QStringList timeline;
        for (const std::string& word : FakeSerial::timeline(rig.clock))
            timeline << QString::fromStdString(word);
        // The settle's purge, then the read's own before its frame.
        const QString reading =
            QStringLiteral("busy 10|purge|purge|raise|R 73|busy 10|purge|normal|sleep 20");
        const QString threeReadings = QStringList{reading, reading, reading}.join(QLatin1Char('|'));
        QCOMPARE(timeline.join(QLatin1Char('|')), threeReadings);
    }

    // The demo sensor's magnet rests in the middle of its 1000 mm rod.
    void demoMode_drawsAFlatLineAtTheMagnet() {
        MainFormRig rig;
        QList<QPointF> line;
        QString value;
        double lower = 0, upper = 0;
        const TestRun run = RunSensorTest(rig.form(), [&](TSensorTestDlg& dialog, int count) {
            if (count < 5)
                return;
            line = dialog.Series()->points();
            value = dialog.findChild<QLineEdit*>(QStringLiteral("Value"))->text();
            lower = dialog.LeftAxis()->min();
            upper = dialog.LeftAxis()->max();
            dialog.QuitClick();
        });
        QVERIFY(!run.ranAway);
        QVERIFY(line.size() >= 5);
        for (const QPointF& point : line)
            QCOMPARE(point.y(), 500.0);
        QCOMPARE(value, QStringLiteral("500.000 mm"));
        QVERIFY(lower <= 499.0);
        QCOMPARE(upper, 501.0);
    }

    // However the test ends, the loop stops after the reading in progress, the window goes,
    // and the supervisor's poll runs again. While it ran, the window held the whole program
    // and only magnet readings went to the box.
    void endingTheTest_resumesTheSupervisor_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Quit button") << QStringLiteral("quit");
        QTest::newRow("window manager closes the window") << QStringLiteral("close");
        QTest::newRow("Escape key") << QStringLiteral("escape");
    }
    void endingTheTest_resumesTheSupervisor() {
        QFETCH(QString, how);
        MainFormRig rig(0, MainFormRig::Port::Fake);
        rig.fake.clearLogs();
        // The poll is due when the test starts.
        rig.timer1().start();
        const TestRun run = RunSensorTest(rig.form(), [&](TSensorTestDlg& dialog, int count) {
            if (count < 3)
                return;
            if (how == QLatin1String("quit"))
                QTest::mouseClick(QuitButton(dialog), Qt::LeftButton);
            else if (how == QLatin1String("close"))
                dialog.close();
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QVERIFY(!run.ranAway);
        QVERIFY(run.windowWasModal);
        QVERIFY(!run.timerRanDuringTest);
        QCOMPARE(run.readings, 3);
        for (const FakeSerial::Frame& frame : rig.fake.frames())
            QVERIFY2(frame.isRead() && frame.address() == klt::proto::Magnet1Address,
                     qPrintable(QStringLiteral("frame to %1 during the test").arg(frame.address())));
        QCOMPARE(int(rig.fake.frames().size()), 3);

        QVERIFY(!rig.form().findChild<TSensorTestDlg*>());
        QVERIFY(!rig.form().Link().Busy());
        QVERIFY(rig.timer1().isActive());
        rig.fake.clearLogs();
        QVERIFY(rig.poll());
        QVERIFY(!rig.fake.frames().empty());
        QCOMPARE(rig.fake.frames().front().address(), std::uint8_t(klt::FactoryNumberReg));
    }

    // The main window closing (its close box, the File menu, the session ending) while the
    // loop runs inside its menu handler: the loop ends first, then the window closes, and the
    // program can end.
    void mainWindowClosingDuringTheTest_endsTheLoopThenCloses() {
        MainFormRig rig(0, MainFormRig::Port::Fake);
        TMainForm& form = rig.form();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        bool closeRefusedMeanwhile = false;
        const TestRun run = RunSensorTest(form, [&](TSensorTestDlg&, int count) {
            if (count < 2)
                return;
            closeRefusedMeanwhile = !form.close();
        });
        QVERIFY(!run.ranAway);
        QVERIFY(closeRefusedMeanwhile);
        QVERIFY(!form.findChild<TSensorTestDlg*>());
        QVERIFY(!form.isVisible());
        QVERIFY(!form.Link().Busy());
        QVERIFY(!rig.timer1().isActive());
        // The program's own exit: the window goes with its port.
        rig.closeForm();
        QCOMPARE(rig.fake.isOpen(), false);
    }

    void texts_followTheLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("valueLabel");
        QTest::addColumn<QString>("quit");
        QTest::addColumn<QString>("axisTitle");
        QTest::newRow("English") << 0 << "Sensor Test"
                                 << "Value: "
                                 << "Close"
                                 << "Measured Value [mm]";
        QTest::newRow("German") << 1 << "Sensortest"
                                << "Wert: "
                                << "Schließen"
                                << "Messwert [mm]";
    }
    void texts_followTheLanguage() {
        QFETCH(int, language);
        QFETCH(QString, caption);
        QFETCH(QString, valueLabel);
        QFETCH(QString, quit);
        QFETCH(QString, axisTitle);
        TSensorTestDlg dialog{static_cast<std::uint8_t>(language)};
        QCOMPARE(dialog.windowTitle(), caption);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("ValueEditLabel"))->text(), valueLabel);
        QCOMPARE(klt::WithoutAccessKey(QuitButton(dialog)->text()), quit);
        QCOMPARE(dialog.LeftAxis()->titleText(), axisTitle);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("kestrovaLabel"))->text(),
                 QString::fromUtf8(" Kestrova\u00AE Position Output "));
    }
};

QTEST_MAIN(TestSensorTest)
#include "tst_sensortest.moc"
