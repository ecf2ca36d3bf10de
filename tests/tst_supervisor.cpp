// The connection supervisor of the main window on the virtual clock: what one poll sends and
// shows, how failed polls count, the disconnect warning with its Update button, and the ways
// a sensor comes back (the same one, another one, one of another family).

#include "app/MainForm.h"
#include "link/Protocol.h"
#include "model/FactorySensor.h"
#include "model/RegisterMap.h"
#include "support/Frames.h"
#include "support/MainFormRig.h"
#include "support/Sandbox.h"
#include "support/SupervisorWatch.h"
#include "widgets/AccessKeys.h"
#include "widgets/ConnectionAnimation.h"
#include "widgets/Messages.h"
#include "widgets/ShapeLed.h"

#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

using klt::Messages;
using klt::test::FakeSerial;
using klt::test::MainFormRig;
using Watch = klt::test::SupervisorWatch;
namespace proto = klt::proto;

namespace {

const QString kNotConnected = QStringLiteral("Analog sensor not connected...");
constexpr std::int32_t kFactoryNumber = 23110457;
constexpr std::int32_t kOtherFactoryNumber = 23110999;

// "R 25", "W 64", ... for the frames from index `from` on.
QStringList framesFrom(const FakeSerial& fake, std::size_t from = 0) {
    QStringList out;
    const auto& frames = fake.frames();
    for (std::size_t i = from; i < frames.size(); ++i)
        out << QStringLiteral("%1 %2").arg(frames[i].isWrite() ? 'W' : 'R').arg(frames[i].address());
    return out;
}

} // namespace

class TestSupervisor : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        Messages::setResponder(nullptr);
        Messages::setDialogResponder(nullptr);
    }

    void demoMode_firstPollRedSecondGreen_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("established");
        QTest::addColumn<QString>("notFound");
        QTest::newRow("English") << 0 << "Demo: analog sensor found"
                                 << "Demo: communication established" << kNotConnected;
        QTest::newRow("German") << 1 << "Demo: Analogsensor gefunden"
                                << "Demo: Verbindung hergestellt"
                                << "Analogsensor nicht gefunden...";
    }

    void demoMode_firstPollRedSecondGreen() {
        QFETCH(int, language);
        QFETCH(QString, found);
        QFETCH(QString, established);
        QFETCH(QString, notFound);
        MainFormRig rig(language);
        Watch watch(rig);
        TMainForm& form = rig.form();

        QVERIFY(watch.poll());
        QCOMPARE(watch.colors(), QStringList{"red"});
        QCOMPARE(watch.statusText->text(), notFound);
        QVERIFY(!form.SensorConnected);
        QCOMPARE(form.MissedPolls, 1u);
        QVERIFY2(form.SecurityBitOk, "demo mode takes the security bit");
        QVERIFY(watch.connectedItemsAre(false));
        QVERIFY(watch.animation->isHidden());
        QCOMPARE(rig.timer1().interval(), 1000);

        QVERIFY(watch.poll());
        QCOMPARE(watch.colors(), (QStringList{"yellow", "green"}));
        QVERIFY2(watch.ledSteps[0].hourglass, "no hourglass while the sensor was read");
        QVERIFY2(watch.ledSteps[1].hourglass, "the arrow came back before the pages were filled");
        // Green comes just before the text changes, so the text of the yellow stretch shows.
        QCOMPARE(watch.ledSteps[1].statusText, found);
        QCOMPARE(watch.statusText->text(), established);
        QVERIFY(form.SensorConnected);
        QCOMPARE(form.MissedPolls, 0u);
        // The demo sensor left the factory with a number of its own.
        QCOMPARE(form.LastFactoryNumber, klt::FactorySensorRegisters()[klt::FactoryNumberReg]);
        QVERIFY(watch.connectedItemsAre(true));
        QVERIFY(!watch.animation->isHidden());
        QVERIFY(watch.animation->isPlaying());
        QCOMPARE(watch.animation->currentFrame(), 0);
        QVERIFY2(!form.ChangesPending && !watch.updateButton->isEnabled(),
                 "a first sensor has nothing pending");

        // Connected: a poll changes nothing that shows.
        QVERIFY(watch.poll());
        QVERIFY2(watch.ledSteps.isEmpty(), qPrintable(watch.colors().join(',')));
        QCOMPARE(watch.statusText->text(), established);
        QVERIFY(watch.boxes.isEmpty());
    }

    void noLink_pollOnlySetsThePace() {
        MainFormRig rig(0);
        Watch watch(rig);
        rig.form().SetAnalogCom(nullptr);
        rig.timer1().setInterval(10);
        QVERIFY2(rig.poll(), "the timer keeps running without a link");
        QCOMPARE(rig.timer1().interval(), 1000);
        QVERIFY(watch.ledSteps.isEmpty());
        QCOMPARE(rig.form().MissedPolls, 0u);
    }

    // A poll that comes while another session holds the link (the sensor test's loop, an
    // edit's writes from a nested loop) is refused: not one frame, nothing shown, the pace kept.
    void pollDuringAnotherSession_isRefusedAndSendsNothing() {
        MainFormRig rig(0, MainFormRig::Port::Fake);
        Watch watch(rig);
        std::vector<std::pair<std::string, std::string>> refusals;
        rig.form().Link().SetRefusalReporter(
            [&refusals](const std::string& running, const std::string& refused) {
                refusals.emplace_back(running, refused);
            });
        rig.fake.clearLogs();
        const auto test = rig.form().Link().Begin("sensor test");
        QVERIFY(test);
        QVERIFY2(rig.poll(), "a refused poll must leave the timer running");
        QCOMPARE(refusals.size(), std::size_t{1});
        QCOMPARE(refusals[0].first, std::string("sensor test"));
        QCOMPARE(refusals[0].second, std::string("poll"));
        QVERIFY2(rig.fake.frames().empty(), "a refused poll put frames on the wire");
        QVERIFY(watch.ledSteps.isEmpty());
        QCOMPARE(rig.form().MissedPolls, 0u);
    }

    // Poll 1: the security bit is not yet known, so the register read is followed by the
    // wake-up and the security bit. Poll 2 reads the whole sensor; poll 3 only looks.
    void fakePort_exchangesOfEachPoll() {
        MainFormRig rig(0, MainFormRig::Port::Fake);
        Watch watch(rig);
        rig.fake.sensor().setWorkingRegister(25, kFactoryNumber);
        rig.fake.clearLogs();
        rig.clock.clearEvents();

        QVERIFY(watch.poll());
        QCOMPARE(framesFrom(rig.fake), (QStringList{"R 25", "W 64", "W 65"}));
        QVERIFY2(!rig.fake.readCalls().empty() && rig.fake.readCalls().front().asked == 1,
                 "the poll did not begin with the one-byte link test");
        QVERIFY(rig.form().SecurityBitOk);
        // 20 ms lie between the wake-up's acknowledgement and the security-bit frame.
        const std::vector<std::string> steps = FakeSerial::timeline(rig.clock);
        const auto security = std::find(steps.begin(), steps.end(), "W 65");
        QVERIFY(security - steps.begin() >= 3 && security != steps.end());
        QCOMPARE(QString::fromStdString(*(security - 3)), QStringLiteral("sleep 20"));
        QCOMPARE(QString::fromStdString(*(security - 2)), QStringLiteral("purge"));
        QCOMPARE(QString::fromStdString(*(security - 1)), QStringLiteral("raise"));

        const std::size_t poll2 = rig.fake.frames().size();
        rig.clock.clearEvents();
        QVERIFY(watch.poll());
        QCOMPARE(framesFrom(rig.fake, poll2), QStringList{"R 25"} + klt::test::readAllFrames());
        QCOMPARE(rig.form().LastFactoryNumber, kFactoryNumber);
        // Between the answer to register 25 and the first register of the image: the read's
        // own pause, the supervisor's and the bulk read's.
        QStringList between;
        bool inside = false;
        for (const std::string& step : FakeSerial::timeline(rig.clock)) {
            if (step == "R 0")
                break;
            if (inside && step.starts_with("sleep"))
                between << QString::fromStdString(step);
            inside = inside || step == "R 25";
        }
        QCOMPARE(between, (QStringList{"sleep 20", "sleep 20", "sleep 20"}));
        // The device goes by its path; its number only says in which order it was chosen.
        QCOMPARE(watch.statusText->text(), QStringLiteral("Communication established on COM-Port %1")
                                               .arg(QString::fromStdString(FakeSerial::kDevice)));
        QVERIFY(rig.form().AnalogCom()->PortNumber() != 0);

        const std::size_t poll3 = rig.fake.frames().size();
        QVERIFY(watch.poll());
        QCOMPARE(framesFrom(rig.fake, poll3), QStringList{"R 25"});
    }

    // The same device read "COM-Port 1" or "COM-Port 2" depending on which entries had been
    // clicked before: the number follows the order of first use. The path does not.
    void status_namesTheDeviceWhateverItsNumber_data() {
        QTest::addColumn<QStringList>("clickedBefore");
        QTest::newRow("chosen first") << QStringList{};
        QTest::newRow("chosen after two others") << QStringList{"/dev/ttyUSB3", "/dev/ttyACM0"};
    }
    void status_namesTheDeviceWhateverItsNumber() {
        QFETCH(QStringList, clickedBefore);
        klt::test::Sandbox sandbox;
        sandbox.store(QStringLiteral("Language"), 1);
        for (const QString& path : clickedBefore)
            sandbox.ports.numberFor(path.toStdString());
        const QString device = QString::fromStdString(FakeSerial::kDevice);
        Messages::setDialogResponder([device](QDialog& dialog) {
            auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ComListe"));
            list->setCurrentItem(list->findItems(device, Qt::MatchExactly).value(0));
            dialog.findChild<QPushButton*>(QStringLiteral("Connect"))->click();
            return dialog.result();
        });
        TMainForm form(sandbox.services());
        Messages::setDialogResponder(nullptr);
        QVERIFY(form.AnalogCom());
        QCOMPARE(int(form.AnalogCom()->PortNumber()), clickedBefore.size() + 1);

        auto* status = form.findChild<QLabel*>(QStringLiteral("StatusText"));
        QStringList shown;
        connect(form.findChild<TShapeLed*>(QStringLiteral("StatusLED")), &TShapeLed::colorChanged, this,
                [&shown, status] { shown << status->text(); });
        form.IdleFunction(); // wakes the box and sends the security bit
        form.IdleFunction(); // connects
        QVERIFY(form.SensorConnected);
        QVERIFY2(shown.contains(QStringLiteral("Analogsensor gefunden an COM-Port ") + device),
                 qPrintable(shown.join(" | ")));
        QCOMPARE(status->text(), QStringLiteral("Verbindung hergestellt an COM-Port ") + device);
    }

    // Connecting neither shows the clip in a place of its own nor writes values wider than
    // the box was made for: the window stays where and how large the user saw it.
    void connecting_keepsTheWindowSize() {
        MainFormRig rig(1, MainFormRig::Port::Fake);
        rig.fake.sensor().setWorkingRegister(25, kFactoryNumber);
        rig.fake.sensor().setWorkingRegister(26, 10000);
        rig.fake.sensor().setIdentity(625131104);
        Watch watch(rig);
        rig.form().show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.form()));
        rig.timer1().stop();
        const QSize before = rig.form().size();

        QVERIFY(watch.connect());
        QVERIFY(rig.form().SensorConnected);
        QCOMPARE(rig.form().findChild<QLabel*>(QStringLiteral("FirmwareLabel"))->text(),
                 QStringLiteral("625-131-104"));
        QCoreApplication::processEvents();
        QCOMPARE(rig.form().size(), before);
    }

    // A box that answers nothing gets the wake-up frame 30 times in every poll.
    void silentBox_thirtyWakeFramesEveryPoll() {
        MainFormRig rig(0, MainFormRig::Port::Fake);
        Watch watch(rig);
        rig.fake.setBehaviour(FakeSerial::Behaviour::Silent);
        rig.fake.clearLogs();
        // The unanswered read is asked once more before the box is woken.
        const QStringList onePoll =
            QStringList{"R 25", "R 25"} + klt::test::wakeFrames() + QStringList{"W 65"};
        for (std::uint32_t poll = 1; poll <= 3; ++poll) {
            const std::size_t from = rig.fake.frames().size();
            QVERIFY(watch.poll());
            QCOMPARE(framesFrom(rig.fake, from), onePoll);
            QCOMPARE(watch.statusText->text(), kNotConnected);
            QCOMPARE(watch.led->color(), Watch::kRed);
            QCOMPARE(rig.form().MissedPolls, poll);
            QVERIFY(!rig.form().SecurityBitOk);
            QVERIFY(watch.connectedItemsAre(false));
        }
        QCOMPARE(watch.warnings, 0);
    }

    void missedPolls_countAndSaturate_data() {
        QTest::addColumn<std::uint32_t>("before");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<std::uint32_t>("after");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<int>("wakeFrames");
        QTest::newRow("65535 after a bad entry stays") << 65535u << true << 65535u << 0 << 30;
        QTest::newRow("65534 reaches the top") << 65534u << true << 65535u << 0 << 30;
        QTest::newRow("3 without changes counts on") << 3u << false << 4u << 0 << 30;
        QTest::newRow("3 with changes warns, no wake-up") << 3u << true << 5u << 1 << 0;
        QTest::newRow("5 after the warning counts on") << 5u << true << 6u << 0 << 30;
    }

    void missedPolls_countAndSaturate() {
        QFETCH(std::uint32_t, before);
        QFETCH(bool, pending);
        QFETCH(std::uint32_t, after);
        QFETCH(int, warnings);
        QFETCH(int, wakeFrames);
        MainFormRig rig(0, MainFormRig::Port::Fake);
        Watch watch(rig);
        rig.fake.setBehaviour(FakeSerial::Behaviour::Silent);
        if (pending)
            rig.form().MarkChangesPending();
        rig.form().MissedPolls = before;
        rig.fake.clearLogs();

        QVERIFY(watch.poll());
        QCOMPARE(rig.form().MissedPolls, after);
        QCOMPARE(watch.warnings, warnings);
        QCOMPARE(static_cast<int>(framesFrom(rig.fake).count(QStringLiteral("W 64"))), wakeFrames);
    }

    // While the warning of this absence is open the counter stands at 4: a tick that comes
    // then (it should not, the timer is off) must not start a poll.
    void missedPollsFourWithChanges_pollDoesNothing() {
        MainFormRig rig(0, MainFormRig::Port::Fake);
        Watch watch(rig);
        rig.form().MarkChangesPending();
        rig.form().MissedPolls = 4;
        rig.fake.clearLogs();
        QVERIFY(watch.poll());
        QVERIFY(rig.fake.frames().empty());
        QVERIFY(rig.fake.readCalls().empty());
        QCOMPARE(rig.form().MissedPolls, 4u);
    }

    void unpluggedSensor_warnsOnceOnTheFourthPoll_data() {
        QTest::addColumn<bool>("pending");
        QTest::newRow("changes pending") << true;
        QTest::newRow("nothing pending") << false;
    }

    void unpluggedSensor_warnsOnceOnTheFourthPoll() {
        QFETCH(bool, pending);
        MainFormRig rig(0, MainFormRig::Port::Fake);
        Watch watch(rig);
        TMainForm& form = rig.form();
        QVERIFY(watch.connect());
        if (pending)
            form.MarkChangesPending();

        QList<int> warnedAt;
        int poll = 0;
        watch.onWarning = [&](QDialog& dialog) {
            warnedAt << poll;
            [&] {
                QVERIFY2(!rig.timer1().isActive(), "a poll could start while the warning is open");
                QCOMPARE(watch.statusText->text(), QStringLiteral("EEPROM-Update"));
                QVERIFY(!Watch::hourglassShown());
            }();
            return Watch::press(dialog, "AbortButton");
        };
        rig.fake.unplug();
        for (poll = 1; poll <= 8; ++poll) {
            QVERIFY(watch.poll());
            QCOMPARE(watch.led->color(), Watch::kRed);
            QVERIFY(!form.SensorConnected);
        }
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(warnedAt, pending ? (QList<int>{4}) : (QList<int>{}));
        QCOMPARE(form.MissedPolls, pending ? 9u : 8u);
        QCOMPARE(form.ChangesPending, pending);
        QCOMPARE(watch.statusText->text(), kNotConnected);
        QVERIFY(watch.animation->isHidden());
        QVERIFY(!watch.animation->isPlaying());
        QVERIFY(watch.connectedItemsAre(false));
    }

    void warningDialog_looksAsDesigned_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("abort");
        QTest::newRow("English")
            << 0 << "Write Changes to Sensor"
            << "The sensor has been disconnected, but your changes have not yet been "
               "written to the sensor.\n\nConnect the sensor and press \"Write to the sensor\"."
            << "Write to the sensor"
            << "Abort";
        QTest::newRow("German")
            << 1 << "Änderungen in den Sensor schreiben"
            << "Der Sensor wurde getrennt, aber Ihre Änderungen sind noch nicht in den Sensor "
               "geschrieben.\n\nSchließen Sie den Sensor an und drücken Sie \"In den Sensor "
               "schreiben\"."
            << "In den Sensor schreiben"
            << "Abbrechen";
    }

    void warningDialog_looksAsDesigned() {
        QFETCH(int, language);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, write);
        QFETCH(QString, abort);
        MainFormRig rig(language, MainFormRig::Port::Fake);
        Watch watch(rig);
        rig.fake.setBehaviour(FakeSerial::Behaviour::Silent);
        rig.form().MarkChangesPending();
        rig.form().MissedPolls = 3;
        bool checked = false;
        watch.onWarning = [&](QDialog& dialog) {
            checked = true;
            [&] {
                QCOMPARE(dialog.windowTitle(), title);
                QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("Label"))->text(), text);
                auto* update = dialog.findChild<QPushButton*>(QStringLiteral("UpdateButton"));
                auto* abortButton = dialog.findChild<QPushButton*>(QStringLiteral("AbortButton"));
                // The button names what it does, in the words the text above it uses.
                QCOMPARE(klt::WithoutAccessKey(update->text()), write);
                QCOMPARE(klt::WithoutAccessKey(abortButton->text()), abort);
                QVERIFY(update->isDefault());
                QVERIFY(dialog.isModal() || dialog.parentWidget() == &rig.form());
                QVERIFY2(!(dialog.windowFlags() & Qt::WindowCloseButtonHint),
                         "the warning has no border icons");
                QVERIFY2(dialog.minimumSize() == dialog.maximumSize(), "the warning is not of fixed size");
                QVERIFY2(dialog.width() >= 313 && dialog.width() < 460 && dialog.height() >= 138 &&
                             dialog.height() < 300,
                         qPrintable(QStringLiteral("size %1 x %2").arg(dialog.width()).arg(dialog.height())));
            }();
            // Escape is Abort.
            QTest::keyClick(&dialog, Qt::Key_Escape);
            return dialog.result();
        };
        QVERIFY(watch.poll());
        if (QTest::currentTestFailed())
            return;
        QVERIFY(checked);
        QCOMPARE(watch.warnings, 1);
        QCOMPARE(rig.form().MissedPolls, 5u);
    }

    // Update: the sensor is tested as a poll tests it, woken if need be. Back: the dialog
    // closes with OK and the window connects, writing the pending changes back. Still gone:
    // a message, and the dialog stays until Abort.
    void updateButton_data() {
        QTest::addColumn<bool>("sensorBack");
        QTest::addColumn<bool>("sameSensor");
        QTest::newRow("sensor back") << true << true;
        QTest::newRow("another sensor instead") << true << false;
        QTest::newRow("sensor still gone") << false << true;
    }

    void updateButton() {
        QFETCH(bool, sensorBack);
        QFETCH(bool, sameSensor);
        MainFormRig rig(0, MainFormRig::Port::Fake);
        Watch watch(rig);
        TMainForm& form = rig.form();
        rig.fake.sensor().setWorkingRegister(25, kFactoryNumber);
        QVERIFY(watch.connect());
        // An edit that reached the sensor's working registers but not its EEPROM.
        form.AnalogCom()->ParameterImage[30].value = 4321;
        form.MarkChangesPending();

        rig.fake.setBehaviour(FakeSerial::Behaviour::Silent);
        for (int poll = 1; poll <= 3; ++poll)
            QVERIFY(watch.poll());
        QCOMPARE(watch.warnings, 0);

        std::size_t framesAtUpdate = 0;
        QString resultAfterUpdate;
        bool defaultAfterError = false;
        watch.onWarning = [&](QDialog& dialog) {
            // Shown, so that the focus moves as it does on screen while the button is disabled.
            dialog.show();
            if (!QTest::qWaitForWindowActive(&dialog))
                qWarning("the warning did not become the active window");
            if (sensorBack) {
                // Plugged back in after a power cycle: the box sleeps, the edit is lost.
                rig.fake.setBehaviour(FakeSerial::Behaviour::Sensor);
                rig.fake.box().sleep();
                rig.fake.sensor().setWorkingRegister(30, 0);
                if (!sameSensor)
                    rig.fake.sensor().setWorkingRegister(25, kOtherFactoryNumber);
            }
            framesAtUpdate = rig.fake.frames().size();
            if (Watch::press(dialog, "UpdateButton") == QDialog::Accepted) {
                resultAfterUpdate = QStringLiteral("accepted");
                return int(QDialog::Accepted);
            }
            resultAfterUpdate = QStringLiteral("open");
            // After the error, Enter must still mean writing, not throwing the changes away.
            auto* update = dialog.findChild<QPushButton*>(QStringLiteral("UpdateButton"));
            defaultAfterError = update->isDefault() && update->isEnabled() &&
                                !dialog.findChild<QPushButton*>(QStringLiteral("AbortButton"))->isDefault() &&
                                dialog.focusWidget() == update;
            return Watch::press(dialog, "AbortButton");
        };
        QVERIFY(watch.poll());
        QCOMPARE(watch.warnings, 1);
        QVERIFY2(!watch.hourglassAtBox, "the hourglass was still up when the message came");

        const QStringList sent = framesFrom(rig.fake, framesAtUpdate);
        if (sensorBack && !sameSensor) {
            // The changes belonged to the sensor that went away: the new one is read, not
            // overwritten.
            QCOMPARE(resultAfterUpdate, QStringLiteral("accepted"));
            // A sleeping box answers no read; the read is asked once more before it is woken.
            QCOMPARE(sent,
                     (QStringList{"R 25", "R 25", "W 64", "W 65", "R 25"} + klt::test::readAllFrames()));
            QCOMPARE(rig.fake.sensor().workingRegister(30), 0);
            QVERIFY(form.SensorConnected);
            QCOMPARE(form.LastFactoryNumber, kOtherFactoryNumber);
            QVERIFY(!form.ChangesPending);
            QVERIFY(!watch.updateButton->isEnabled());
            QCOMPARE(watch.colors(), (QStringList{"yellow", "green"}));
        } else if (sensorBack) {
            QCOMPARE(resultAfterUpdate, QStringLiteral("accepted"));
            // Said once the changes are back: in the sensor, not yet stored.
            QCOMPARE(watch.boxes.size(), 1);
            QCOMPARE(watch.boxes[0].title, QStringLiteral("Written to the Sensor"));
            QCOMPARE(
                watch.boxes[0].text,
                QStringLiteral("Your changes are in the sensor again, but not yet stored: switched off, the "
                               "sensor loses them. Press \"EEPROM Update\" to store them."));
            QCOMPARE(watch.boxes[0].icon, QMessageBox::Information);
            // Tested, woken, unlocked, tested again, then the pending changes written back.
            QCOMPARE(sent, (QStringList{"R 25", "R 25", "W 64", "W 65", "R 25"} +
                            klt::test::identityFrames() + klt::test::writeAllFrames()));
            QCOMPARE(rig.fake.sensor().workingRegister(30), 4321);
            QVERIFY(form.SensorConnected);
            QCOMPARE(form.MissedPolls, 0u);
            QVERIFY(form.ChangesPending);
            QVERIFY(watch.updateButton->isEnabled());
            // Red since the first silent poll, then connecting and connected.
            QCOMPARE(watch.colors(), (QStringList{"yellow", "green"}));
            QCOMPARE(watch.statusText->text(), QStringLiteral("Communication established on COM-Port %1")
                                                   .arg(QString::fromStdString(FakeSerial::kDevice)));
            QVERIFY(watch.connectedItemsAre(true));
            QVERIFY(watch.animation->isPlaying());
            // The next poll finds it connected and only looks.
            const std::size_t from = rig.fake.frames().size();
            QVERIFY(watch.poll());
            QCOMPARE(framesFrom(rig.fake, from), QStringList{"R 25"});
        } else {
            QCOMPARE(resultAfterUpdate, QStringLiteral("open"));
            QCOMPARE(watch.boxes.size(), 1);
            QCOMPARE(watch.boxes[0].text, QStringLiteral("Sensor not connected!\n"));
            QCOMPARE(watch.boxes[0].title, QStringLiteral("Error"));
            QVERIFY(watch.boxes[0].buttons == Messages::Buttons::Ok);
            QVERIFY2(defaultAfterError, "after the error, Enter no longer writes");
            const QStringList expected =
                QStringList{"R 25", "R 25"} + klt::test::wakeFrames() + QStringList{"W 65", "R 25", "R 25"};
            QCOMPARE(sent, expected);
            QVERIFY(!form.SensorConnected);
            QCOMPARE(form.MissedPolls, 5u);
            QVERIFY(form.ChangesPending);
            QCOMPARE(watch.statusText->text(), QStringLiteral("EEPROM-Update"));
        }
    }

    // The same sensor back with changes gets them written back; another sensor is read in
    // full and what was pending is dropped, since it belonged to the one before.
    void sensorReturns_data() {
        QTest::addColumn<bool>("sameSensor");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QStringList>("exchanges");
        QTest::addColumn<bool>("pendingAfter");
        QTest::newRow("same sensor, changes pending")
            << true << true << klt::test::identityFrames() + klt::test::writeAllFrames() << true;
        QTest::newRow("same sensor, nothing pending") << true << false << QStringList{} << false;
        QTest::newRow("another sensor, changes pending")
            << false << true << klt::test::readAllFrames() << false;
    }

    // Another sensor whose full read fails: the changes of the one before are gone all the
    // same, so that they can never be written into the new sensor on a later poll.
    void anotherSensorFailingRead_dropsPendingChanges() {
        MainFormRig rig(0, MainFormRig::Port::Fake);
        Watch watch(rig);
        TMainForm& form = rig.form();
        rig.fake.sensor().setWorkingRegister(25, kFactoryNumber);
        rig.fake.sensor().setWorkingRegister(26, 750);
        QVERIFY(watch.connect());
        form.MarkChangesPending();
        const auto info = [&form] {
            QStringList texts;
            for (const char* name :
                 {"FactoryLabel", "LengthLabel", "Output1Label", "Output2Label", "FirmwareLabel"})
                texts << form.findChild<QLabel*>(QLatin1String(name))->text();
            return texts;
        };
        QCOMPARE(info().mid(0, 2), (QStringList{QString::number(kFactoryNumber), "750 mm"}));

        rig.fake.setBehaviour(FakeSerial::Behaviour::Silent);
        QVERIFY(watch.poll());
        rig.fake.setBehaviour(FakeSerial::Behaviour::Sensor);
        rig.fake.sensor().setWorkingRegister(25, kOtherFactoryNumber);
        rig.fake.sensor().setWorkingRegister(26, 1500);
        rig.fake.setRule(17, FakeSerial::Rule::Silent);
        QVERIFY(watch.poll()); // the security bit again
        QVERIFY(watch.poll());
        QCOMPARE(watch.colors(), (QStringList{"yellow", "red"}));
        QVERIFY(!form.ChangesPending);
        QVERIFY(!watch.updateButton->isEnabled());
        // Beside the red lamp the box must not go on naming the sensor before.
        QCOMPARE(info(), QStringList(5, QString()));

        rig.fake.clearRule(17);
        const std::size_t from = rig.fake.frames().size();
        QVERIFY(watch.poll());
        QCOMPARE(framesFrom(rig.fake, from), QStringList{"R 25"} + klt::test::readAllFrames());
        QVERIFY(!form.ChangesPending);
        QCOMPARE(info().mid(0, 2), (QStringList{QString::number(kOtherFactoryNumber), "1500 mm"}));
    }

    void sensorReturns() {
        QFETCH(bool, sameSensor);
        QFETCH(bool, pending);
        QFETCH(QStringList, exchanges);
        QFETCH(bool, pendingAfter);
        MainFormRig rig(0, MainFormRig::Port::Fake);
        Watch watch(rig);
        TMainForm& form = rig.form();
        rig.fake.sensor().setWorkingRegister(25, kFactoryNumber);
        QVERIFY(watch.connect());
        if (pending)
            form.MarkChangesPending();

        rig.fake.setBehaviour(FakeSerial::Behaviour::Silent);
        QVERIFY(watch.poll());
        rig.fake.setBehaviour(FakeSerial::Behaviour::Sensor);
        if (!sameSensor)
            rig.fake.sensor().setWorkingRegister(25, kOtherFactoryNumber);
        QVERIFY(watch.poll()); // the security bit again
        QVERIFY(!form.SensorConnected);

        const std::size_t from = rig.fake.frames().size();
        QVERIFY(watch.poll());
        QCOMPARE(framesFrom(rig.fake, from), QStringList{"R 25"} + exchanges);
        QVERIFY(form.SensorConnected);
        QCOMPARE(form.LastFactoryNumber, sameSensor ? kFactoryNumber : kOtherFactoryNumber);
        QCOMPARE(form.ChangesPending, pendingAfter);
        QCOMPARE(watch.updateButton->isEnabled(), pendingAfter);
        QCOMPARE(watch.colors(), (QStringList{"yellow", "green"}));
        QVERIFY(watch.connectedItemsAre(true));
    }

    // After a ResetConnection (the language switch) the next poll fills the pages again
    // without reading the sensor.
    void resetConnection_nextPollReconnectsWithoutReading() {
        MainFormRig rig(0, MainFormRig::Port::Fake);
        Watch watch(rig);
        QVERIFY(watch.connect());
        rig.form().ResetConnection();
        const std::size_t from = rig.fake.frames().size();
        QVERIFY(watch.poll());
        QCOMPARE(framesFrom(rig.fake, from), QStringList{"R 25"});
        QCOMPARE(watch.colors(), (QStringList{"yellow", "green"}));
        QVERIFY(watch.connectedItemsAre(true));
    }

    // After a language switch the clip is still running when the next poll connects; if that
    // poll meets another sensor whose read fails, the clip must not go on as if connected.
    void failedReadAllAfterReset_stopsTheRunningClip() {
        MainFormRig rig(0, MainFormRig::Port::Fake);
        Watch watch(rig);
        QVERIFY(watch.connect());
        QVERIFY(watch.animation->isPlaying());
        rig.form().ResetConnection();
        rig.fake.sensor().setWorkingRegister(25, kOtherFactoryNumber);
        rig.fake.setRule(17, FakeSerial::Rule::Silent);
        QVERIFY(watch.poll());
        QCOMPARE(watch.colors(), (QStringList{"yellow", "red"}));
        QVERIFY2(!watch.animation->isHidden() && !watch.animation->isPlaying(),
                 "the clip stays in view, standing still");
        QVERIFY2(watch.connectedItemsAre(false), "a half-read image could still be saved");
    }

    // A sensor that answers but fails the full read, by its family or by falling silent half
    // way: yellow, then red, and the full read again on every poll until one succeeds.
    void failedReadAll_redAndReadAgainEveryPoll_data() {
        QTest::addColumn<bool>("otherFamily");
        QTest::newRow("identity of another family") << true;
        QTest::newRow("no answer from register 17") << false;
    }

    void failedReadAll_redAndReadAgainEveryPoll() {
        QFETCH(bool, otherFamily);
        MainFormRig rig(0, MainFormRig::Port::Fake);
        Watch watch(rig);
        TMainForm& form = rig.form();
        rig.fake.sensor().setWorkingRegister(25, kFactoryNumber);
        if (otherFamily)
            rig.fake.sensor().setIdentity(625132000);
        else
            rig.fake.setRule(17, FakeSerial::Rule::Silent);
        QVERIFY(watch.poll());

        for (int poll = 1; poll <= 2; ++poll) {
            const std::size_t from = rig.fake.frames().size();
            QVERIFY(watch.poll());
            QCOMPARE(watch.colors(), (QStringList{"yellow", "red"}));
            QVERIFY2(!watch.ledSteps[1].hourglass, "the hourglass outlived the failed read");
            QCOMPARE(watch.statusText->text(), kNotConnected);
            QCOMPARE(form.LastFactoryNumber, -2);
            QVERIFY(!form.SensorConnected);
            QCOMPARE(form.MissedPolls, 0u);
            QVERIFY(watch.connectedItemsAre(false));
            QVERIFY2(!watch.animation->isHidden() && !watch.animation->isPlaying(),
                     "the clip stays in view, standing still");
            const QStringList sent = framesFrom(rig.fake, from);
            QCOMPARE(sent.value(1), QStringLiteral("R 0"));
            QCOMPARE(sent.last(), otherFamily ? QStringLiteral("R 51") : QStringLiteral("R 17"));
        }
        QCOMPARE(watch.warnings, 0);

        if (!otherFamily) {
            rig.fake.clearRule(17);
            QVERIFY(watch.poll());
            QCOMPARE(watch.colors(), (QStringList{"yellow", "green"}));
            QCOMPARE(form.LastFactoryNumber, kFactoryNumber);
            QVERIFY(watch.connectedItemsAre(true));
        }
    }

    // A failed poll takes the focus from the field being edited while the window still
    // counts as connected, so that the field's leave handler sees the old state.
    void failedPoll_takesTheFocusFromAnEditedField() {
        MainFormRig rig(0, MainFormRig::Port::Fake);
        Watch watch(rig);
        TMainForm& form = rig.form();
        form.show();
        rig.timer1().stop();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(watch.connect());

        auto* field = form.findChild<QLineEdit*>(QStringLiteral("Function1MinPosition"));
        QVERIFY(field);
        field->setFocus();
        QCOMPARE(form.focusWidget(), field);
        struct LeaveSpy : QObject {
            TMainForm* form;
            int leaves = 0;
            bool connectedAtLeave = false;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::FocusOut) {
                    ++leaves;
                    connectedAtLeave = form->SensorConnected;
                }
                return false;
            }
        } spy;
        spy.form = &form;
        field->installEventFilter(&spy);

        rig.fake.unplug();
        QVERIFY(watch.poll());
        field->removeEventFilter(&spy);
        QCOMPARE(form.focusWidget(), form.findChild<QStatusBar*>(QStringLiteral("StatusLine")));
        QCOMPARE(spy.leaves, 1);
        QVERIFY2(spy.connectedAtLeave,
                 "the field lost the focus only after the window counted as disconnected");
        QVERIFY(!form.SensorConnected);
    }
};

QTEST_MAIN(TestSupervisor)
#include "tst_supervisor.moc"
