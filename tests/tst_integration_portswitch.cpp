// Another port while the window runs, on the real clock and the real serial code: the menu's
// port dialog moves the connection from one emulator's box to another's, its Rescan finds a
// device that appeared after it opened, and the status line tells a silent port from a box
// without a sensor.

#include "app/ComPortSelectForm.h"
#include "app/MainForm.h"
#include "connectionthread/ConnectionThread.h"
#include "support/EmulatorProcess.h"
#include "support/MainFormRig.h"
#include "support/PtyPair.h"
#include "support/Sandbox.h"
#include "support/SupervisorWatch.h"
#include "widgets/Messages.h"
#include "widgets/ShapeLed.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>

#include <memory>

using klt::Messages;
using klt::test::EmulatorProcess;
using klt::test::MainFormRig;
using Watch = klt::test::SupervisorWatch;

namespace {

// The emulator's default sensor, and the one on the second box.
constexpr std::int32_t kFirstSensor = 23110457;
constexpr std::int32_t kSecondSensor = 23119911;
constexpr std::int32_t kChangedOffset = 4321;
constexpr int kLogWaitMs = 2000;

const QString kNotConnected = QStringLiteral("Analog sensor not connected...");

QStringList entriesOf(const QListWidget& list) {
    QStringList entries;
    for (int row = 0; row < list.count(); ++row)
        entries << list.item(row)->text();
    return entries;
}

// The window connected to the first box, the second box waiting on a port of its own.
struct TwoBoxes {
    EmulatorProcess first;
    EmulatorProcess second;
    std::unique_ptr<MainFormRig> rig;
    std::unique_ptr<Watch> watch;
    // What the port dialog chooses, and what the question about unstored changes answers.
    QString choose;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    QStringList questions;
    QStringList listed;

    QString start(bool connect = true) {
        EmulatorProcess::Settings other;
        other.faults << QStringLiteral("set 25 %1").arg(kSecondSensor);
        if (!first.start() || !second.start(other))
            return QStringLiteral("emulator: ") + first.errorString() + second.errorString();
        rig = std::make_unique<MainFormRig>(0, first.devicePath());
        watch = std::make_unique<Watch>(*rig);
        if (connect && !watch->connect())
            return QStringLiteral("the window did not connect to the first box");
        // The second box's device came after start-up, as an adapter plugged in later; the
        // settings name it, as a user would who knows where it is.
        rig->store(QStringLiteral("SerialDevices"), second.devicePath());
        Messages::setDialogResponder([this](QDialog& dialog) {
            if (dialog.objectName() != QLatin1String("TComPortSelectForm"))
                return dialog.result();
            auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ComListe"));
            listed = entriesOf(*list);
            const QList<QListWidgetItem*> found = list->findItems(choose, Qt::MatchExactly);
            if (found.isEmpty())
                return int(QDialog::Rejected);
            list->setCurrentItem(found.first());
            dialog.findChild<QPushButton*>(QStringLiteral("Connect"))->click();
            return dialog.result();
        });
        Messages::setResponder([this](const Messages::Request& request) {
            questions << request.text;
            return answer;
        });
        return {};
    }

    TMainForm& form() { return rig->form(); }
    QString device() const { return QString::fromStdString(rig->form().AnalogCom()->DeviceName()); }

    bool editOffset() {
        if (!rig->onLink([](klt::TAnalogCom& com) {
                com.ParameterImage[30].value = kChangedOffset;
                return com.WriteRegister(30, com.ParameterImage[30].value);
            }))
            return false;
        form().MarkChangesPending();
        return rig->settle();
    }

    void changePort() {
        form().findChild<QAction*>(QStringLiteral("PortItem"))->trigger();
        rig->settle();
    }
};

} // namespace

class TestIntegrationPortSwitch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (EmulatorProcess::program().isEmpty())
            QSKIP("this platform has no sensor emulator");
    }

    // The second box's sensor is found and read without a restart. With changes pending the
    // question comes first: Cancel leaves everything as it was, Yes stores them in the first
    // sensor before the switch, No leaves them behind. Choosing the port in use, or Cancel in
    // the dialog, changes nothing.
    void switchToAnotherBox_data() {
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("switched");
        QTest::addColumn<bool>("storedInFirst");
        QTest::newRow("nothing pending") << false << "second" << int(QMessageBox::Cancel) << true << false;
        QTest::newRow("pending, Cancel: all stays")
            << true << "second" << int(QMessageBox::Cancel) << false << false;
        QTest::newRow("pending, store first") << true << "second" << int(QMessageBox::Yes) << true << true;
        QTest::newRow("pending, without storing")
            << true << "second" << int(QMessageBox::No) << true << false;
        QTest::newRow("the port in use") << true << "first" << int(QMessageBox::No) << false << false;
        QTest::newRow("dialog cancelled") << true << "" << int(QMessageBox::No) << false << false;
    }

    void switchToAnotherBox() {
        QFETCH(bool, pending);
        QFETCH(QString, choice);
        QFETCH(int, answer);
        QFETCH(bool, switched);
        QFETCH(bool, storedInFirst);

        TwoBoxes boxes;
        const QString failure = boxes.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        TMainForm& form = boxes.form();
        Watch& watch = *boxes.watch;
        if (pending)
            QVERIFY(boxes.editOffset());
        const klt::TAnalogCom* before = form.AnalogCom();
        const QString firstDevice = boxes.first.devicePath();
        const QString secondDevice = boxes.second.devicePath();
        boxes.choose = choice == QLatin1String("first") ? firstDevice
                       : choice.isEmpty()               ? QString()
                                                        : secondDevice;
        boxes.answer = static_cast<QMessageBox::StandardButton>(answer);
        const qsizetype firstFrom = boxes.first.logLines().size();

        boxes.changePort();

        // The port in use is offered too, though it does not open a second time.
        QCOMPARE(boxes.listed, (QStringList{"Demo", firstDevice, secondDevice}));
        const bool asked = pending && choice == QLatin1String("second");
        QCOMPARE(boxes.questions.size(), asked ? 1 : 0);
        if (asked)
            QVERIFY2(boxes.questions.first().contains(QLatin1String("before changing the port")),
                     qPrintable(boxes.questions.first()));
        if (storedInFirst)
            QTRY_VERIFY_WITH_TIMEOUT(boxes.first.receivedSince(firstFrom).contains(QLatin1String("W 68")),
                                     kLogWaitMs);
        else
            QVERIFY(!boxes.first.receivedSince(firstFrom).contains(QLatin1String("W 68")));

        if (!switched) {
            QCOMPARE(form.AnalogCom(), before);
            QCOMPARE(boxes.device(), firstDevice);
            QVERIFY(form.SensorConnected);
            QCOMPARE(form.ChangesPending, pending);
            QCOMPARE(form.LastFactoryNumber, kFirstSensor);
            QCOMPARE(watch.led->color(), Watch::kGreen);
            return;
        }

        // Straight after the switch nothing is known of the new port yet.
        QCOMPARE(boxes.device(), secondDevice);
        QVERIFY(!form.SensorConnected);
        QVERIFY(!form.ChangesPending);
        QCOMPARE(form.LastFactoryNumber, klt::kNoSensorKnown);
        QCOMPARE(watch.led->color(), Watch::kRed);
        QCOMPARE(watch.statusText->text(), kNotConnected);
        QVERIFY(watch.connectedItemsAre(false));

        const qsizetype secondFrom = boxes.second.logLines().size();
        QVERIFY(watch.connect());
        QCOMPARE(form.LastFactoryNumber, kSecondSensor);
        QVERIFY(!form.ChangesPending);
        QCOMPARE(watch.statusText->text(),
                 QStringLiteral("Communication established on COM-Port %1").arg(secondDevice));
        QVERIFY(watch.connectedItemsAre(true));
        // Read in full, nothing of the first sensor's changes written into it.
        QTRY_VERIFY_WITH_TIMEOUT(boxes.second.receivedSince(secondFrom).contains(QLatin1String("R 41")),
                                 kLogWaitMs);
        for (const QString& frame : boxes.second.receivedSince(secondFrom))
            QVERIFY2(!frame.startsWith(QLatin1String("W ")) || frame == QLatin1String("W 64") ||
                         frame == QLatin1String("W 65"),
                     qPrintable(frame));
        // The first box hears nothing more.
        const qsizetype firstAfter = boxes.first.logLines().size();
        QVERIFY(watch.poll());
        QCOMPARE(boxes.first.receivedSince(firstAfter), QStringList());
    }

    // The user changes the port while the first sensor is being read in full: the read gives
    // up at its next register, and only then does the link change hands; the second box's
    // sensor is found as usual. (The rig stops the test at once should two exchanges ever
    // overlap.)
    void switchDuringAFullRead_theReadEndsFirst() {
        TwoBoxes boxes;
        const QString failure = boxes.start(false);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        TMainForm& form = boxes.form();
        QVERIFY(boxes.watch->poll()); // wakes the first box
        klt::ConnectionThread& connection = form.ConnectionRunner();
        QSignalSpy progress(&connection, &klt::ConnectionThread::Progress);
        const qsizetype firstFrom = boxes.first.logLines().size();
        connection.Post("poll", [](klt::Connection& c) { c.Poll(); });
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 5000);
        QCOMPARE(connection.Running(), std::string("poll"));

        boxes.choose = boxes.second.devicePath();
        boxes.changePort();
        QCOMPARE(boxes.device(), boxes.second.devicePath());
        QVERIFY(!boxes.first.receivedSince(firstFrom).contains(QLatin1String("R 41")));
        QVERIFY(!form.SensorConnected);
        QCOMPARE(form.LastFactoryNumber, klt::kNoSensorKnown);
        QVERIFY(boxes.watch->connect());
        QCOMPARE(form.LastFactoryNumber, kSecondSensor);
    }

    // Demo is a port like the others: the window leaves the box for it.
    void switchToDemo() {
        TwoBoxes boxes;
        const QString failure = boxes.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        boxes.choose = QStringLiteral("Demo");
        boxes.changePort();
        QVERIFY(boxes.form().AnalogCom()->DemoMode());
        QVERIFY(!boxes.form().SensorConnected);
        // The first poll finds the security bit unknown, as at start-up; in demo mode there is
        // no box that could be silent.
        QVERIFY(boxes.watch->poll());
        QCOMPARE(boxes.form().findChild<QStatusBar*>(QStringLiteral("StatusLine"))->currentMessage(),
                 QString());
        QVERIFY(boxes.watch->poll());
        QVERIFY(boxes.form().SensorConnected);
    }

    // The dialog as the menu item brings it up over the running window, in both languages:
    // the port in use selected, and every button's text whole beside the new Rescan.
    // KLT_SCREENSHOT_DIR, where set, receives a picture of it for a look by eye.
    void portDialog_fromTheMenu_showsWhole_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("English") << 0;
        QTest::newRow("Deutsch") << 1;
    }

    void portDialog_fromTheMenu_showsWhole() {
        QFETCH(int, language);
        EmulatorProcess emulator;
        QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
        MainFormRig rig(language, emulator.devicePath());
        Watch watch(rig);
        QVERIFY(watch.connect());
        QStringList problems;
        QString selected;
        Messages::setDialogResponder([&](QDialog& dialog) {
            if (dialog.objectName() != QLatin1String("TComPortSelectForm"))
                return dialog.result();
            dialog.show();
            if (!QTest::qWaitForWindowExposed(&dialog))
                problems << QStringLiteral("the dialog did not come up");
            const QList<QListWidgetItem*> chosen =
                dialog.findChild<QListWidget*>(QStringLiteral("ComListe"))->selectedItems();
            selected = chosen.isEmpty() ? QString() : chosen.first()->text();
            for (const QPushButton* button : dialog.findChildren<QPushButton*>())
                if (button->width() < button->sizeHint().width())
                    problems << QStringLiteral("%1 cut off: %2 of %3 pixels")
                                    .arg(button->text())
                                    .arg(button->width())
                                    .arg(button->sizeHint().width());
            const QByteArray folder = qgetenv("KLT_SCREENSHOT_DIR");
            if (!folder.isEmpty())
                dialog.grab().save(QStringLiteral("%1/port-dialog-%2.png")
                                       .arg(QString::fromLocal8Bit(folder))
                                       .arg(language));
            dialog.reject();
            return dialog.result();
        });
        rig.form().findChild<QAction*>(QStringLiteral("PortItem"))->trigger();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1String("; "))));
        QCOMPARE(selected, emulator.devicePath());
        QVERIFY(rig.form().SensorConnected);
    }

    // Rescan lists what opens now: a device that appeared after the dialog opened, with the
    // entry chosen before still chosen.
    void rescan_findsADeviceThatCameLater() {
        klt::test::Sandbox sandbox;
        klt::AppServices services = sandbox.services();
        services.serialFactory = &klt::platformSerialFactory();
        services.candidateDevices = [] { return QStringList(); };
        TComPortSelectForm dialog(services);
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ComListe"));
        QCOMPARE(entriesOf(*list), QStringList{"Demo"});
        list->setCurrentRow(0);

        klt::test::PtyPair adapter;
        QVERIFY2(adapter.isOpen(), adapter.error().c_str());
        const QString path = QString::fromStdString(adapter.slavePath());
        sandbox.store(QStringLiteral("SerialDevices"), path);
        dialog.findChild<QPushButton*>(QStringLiteral("Rescan"))->click();

        QCOMPARE(entriesOf(*list), (QStringList{"Demo", path}));
        QCOMPARE(int(dialog.ChosenPort()), 0);
        QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("Connect"))->isEnabled());
    }

    // No sensor: the status line says whether nothing at all came back on the port, or the
    // box answered and no sensor behind it did, without pushing aside the hint of a control
    // under the mouse. A sensor that answers takes the reason away.
    void noSensorHint_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("hint");
        QTest::newRow("nothing on the port")
            << 0 << "silent"
            << "The programmer box does not answer: check the port, its cable and the box's power supply.";
        QTest::newRow("box without sensor")
            << 0 << "nak 25"
            << "The programmer box answers, but no sensor: check the sensor's cable and power supply.";
        QTest::newRow("nichts am Anschluss")
            << 1 << "silent"
            << "Die Programmierbox antwortet nicht: Anschluss, Kabel und Stromversorgung der Box prüfen.";
        QTest::newRow("Box ohne Sensor") << 1 << "nak 25"
                                         << "Die Programmierbox antwortet, aber kein Sensor: Kabel und "
                                            "Stromversorgung des Sensors prüfen.";
    }

    void noSensorHint() {
        QFETCH(int, language);
        QFETCH(QString, fault);
        QFETCH(QString, hint);
        EmulatorProcess emulator;
        EmulatorProcess::Settings settings;
        settings.faults << fault;
        QVERIFY2(emulator.start(settings), qPrintable(emulator.errorString()));
        MainFormRig rig(language, emulator.devicePath());
        Watch watch(rig);
        auto* line = rig.form().findChild<QStatusBar*>(QStringLiteral("StatusLine"));

        QVERIFY(watch.poll());
        QVERIFY(watch.poll());
        QCOMPARE(watch.led->color(), Watch::kRed);
        QCOMPARE(line->currentMessage(), hint);

        // The hint of a control under the mouse keeps the line while it is there; once the
        // mouse has left, the next poll gives the reason again.
        const QString control = QStringLiteral("the hint of a control");
        QStatusTipEvent enter(control);
        QCoreApplication::sendEvent(&rig.form(), &enter);
        QVERIFY(watch.poll());
        QCOMPARE(line->currentMessage(), control);
        QStatusTipEvent leave{QString()};
        QCoreApplication::sendEvent(&rig.form(), &leave);
        QVERIFY(watch.poll());
        QCOMPARE(line->currentMessage(), hint);

        QVERIFY(emulator.command(QStringLiteral("clear")));
        QVERIFY(emulator.command(QStringLiteral("awake")));
        QVERIFY(watch.connect());
        QCOMPARE(line->currentMessage(), QString());
    }
};

QTEST_MAIN(TestIntegrationPortSwitch)
#include "tst_integration_portswitch.moc"
