// The window and its connection under a storm of user actions against the sensor emulator:
// typing into the pages, polls, stores, the sensor unplugged and plugged back, a silent box.
// No two exchanges may ever overlap (the link owner aborts the test if one starts while another
// runs), nothing may crash, and once the storm is over the image must be what the sensor holds.
#include "app/MainForm.h"
#include "connectionthread/ConnectionThread.h"
#include "link/Protocol.h"
#include "support/EmulatorProcess.h"
#include "support/MainFormRig.h"
#include "widgets/Messages.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

#include <array>
#include <optional>

using klt::test::EmulatorProcess;
using klt::test::MainFormRig;

namespace {

// Fields that write as the user types, and what may be typed into them.
constexpr std::array<const char*, 6> kFields{"Output1StartOut",      "Output1EndOut",
                                             "Output1GlobErr",       "Output2StartOut",
                                             "Function1MinPosition", "Function1MaxPosition"};

// Processes the window's events for about ms milliseconds.
void Breathe(int ms) {
    QTest::qWait(ms);
}

} // namespace

class TestIntegrationStress : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (EmulatorProcess::program().isEmpty())
            QSKIP("this platform has no sensor emulator");
    }

    void thousandActions_neverOverlap_endWithTheSensorsImage() {
        EmulatorProcess emulator;
        EmulatorProcess::Settings settings;
        // The storm is about the order of things, not the line's pace.
        settings.wireDelay = false;
        QVERIFY2(emulator.start(settings), qPrintable(emulator.errorString()));
        MainFormRig rig(0, emulator.devicePath());
        TMainForm& form = rig.form();
        // Whatever the storm makes the window ask, the default answer is given.
        klt::Messages::setResponder([](const klt::Messages::Request&) { return QMessageBox::No; });
        klt::Messages::setDialogResponder([](QDialog& dialog) {
            // The disconnect warning: give up on the sensor; the next polls go on searching.
            if (auto* abort = dialog.findChild<QPushButton*>(QStringLiteral("AbortButton")))
                abort->click();
            return dialog.result();
        });
        for (int poll = 0; poll < 10 && !form.SensorConnected; ++poll)
            rig.poll();
        QVERIFY(form.SensorConnected);

        // One seed, printed, so that a failing storm can be run again as it was
        // (KLT_STORM_SEED=N).
        const quint32 seed = qEnvironmentVariableIsSet("KLT_STORM_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("KLT_STORM_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("storm seed %u", seed);
        QRandomGenerator random(seed);
        bool plugged = true;
        bool silent = false;
        for (int action = 0; action < 1000; ++action) {
            const int kind = random.bounded(100);
            if (kind < 55) {
                // A key in a field the pages write from.
                auto* field =
                    form.findChild<QLineEdit*>(QLatin1String(kFields[random.bounded(int(kFields.size()))]));
                QVERIFY(field);
                if (field->isEnabled() && field->isVisible()) {
                    const int key = random.bounded(12);
                    if (key < 10)
                        QTest::keyClick(field, static_cast<Qt::Key>(Qt::Key_0 + key));
                    else if (key == 10)
                        QTest::keyClick(field, Qt::Key_Backspace);
                    else
                        QTest::keyClick(field, Qt::Key_Return); // sends what the field holds
                }
            } else if (kind < 75) {
                form.IdleFunction(); // a tick of the poll
            } else if (kind < 80) {
                if (auto* update = form.findChild<QPushButton*>(QStringLiteral("EEPROMUpdateButton"));
                    update && update->isEnabled())
                    update->click();
            } else if (kind < 85) {
                QVERIFY(emulator.command(plugged ? QStringLiteral("unplug") : QStringLiteral("replug")));
                plugged = !plugged;
            } else if (kind < 88) {
                QVERIFY(emulator.command(silent ? QStringLiteral("awake") : QStringLiteral("silent")));
                silent = !silent;
            } else {
                Breathe(random.bounded(40));
            }
            Breathe(random.bounded(8));
        }

        // The storm is over: the box answers and the sensor is plugged in.
        if (silent)
            QVERIFY(emulator.command(QStringLiteral("awake")));
        if (!plugged)
            QVERIFY(emulator.command(QStringLiteral("replug")));
        QVERIFY(rig.settle(60000));
        for (int poll = 0; poll < 20 && !(form.SensorConnected && !form.ChangesPending); ++poll) {
            rig.poll();
            // Whatever is pending goes into the sensor's EEPROM, so that both sides settle.
            if (form.SensorConnected && form.ChangesPending) {
                form.findChild<QPushButton*>(QStringLiteral("EEPROMUpdateButton"))->click();
                QVERIFY(rig.settle(60000));
            }
        }
        QVERIFY(form.SensorConnected);
        QVERIFY(rig.settle(60000));

        std::array<std::optional<std::int32_t>, klt::proto::kRegisterCount> sensor{};
        QVERIFY(rig.onLink([&](klt::TAnalogCom& com) {
            for (int reg = 0; reg < klt::proto::kRegisterCount; ++reg) {
                klt::RegisterCell cell;
                if (!com.ReadRegister(static_cast<std::uint8_t>(reg), cell))
                    return false;
                sensor[static_cast<std::size_t>(reg)] = cell.value;
            }
            return true;
        }));
        for (int reg = 0; reg < klt::proto::kRegisterCount; ++reg)
            QVERIFY2(form.Image()[static_cast<std::size_t>(reg)].value ==
                         sensor[static_cast<std::size_t>(reg)],
                     qPrintable(QStringLiteral("register %1: image %2, sensor %3")
                                    .arg(reg)
                                    .arg(form.Image()[static_cast<std::size_t>(reg)].value)
                                    .arg(*sensor[static_cast<std::size_t>(reg)])));
        klt::Messages::setResponder(nullptr);
        klt::Messages::setDialogResponder(nullptr);
    }
};

QTEST_MAIN(TestIntegrationStress)
#include "tst_integration_stress.moc"
