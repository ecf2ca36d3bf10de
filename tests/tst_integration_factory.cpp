// The factory pages, the sensor update and the factory operations of the real main window in
// factory mode, on the real clock and serial code, against the sensor emulator: what each
// edit leaves in the sensor, what the update and factory buttons send and tell the user, the
// DAC commands, and quitting with changes the sensor has not stored.
//
// One emulator and one connected window serve the whole run, since connecting reads the whole
// sensor; every test sets up what it relies on and cleanup() clears faults and reconnects.

#include "app/MainForm.h"
#include "link/Protocol.h"
#include "model/RegisterMap.h"
#include "support/EmulatorProcess.h"
#include "support/Frames.h"
#include "support/MainFormRig.h"
#include "widgets/EditedMark.h"
#include "widgets/Messages.h"
#include "widgets/RadioGroup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using klt::Messages;
using klt::test::EmulatorProcess;
using klt::test::MainFormRig;
using klt::test::readAllFrames;
namespace proto = klt::proto;

namespace {

// The emulator's default sensor.
constexpr std::int32_t kDefaultFactoryNumber = 23110457;
constexpr std::int32_t kDefaultDac1Min = 12;
constexpr std::int32_t kDefaultDac1Max = 24046;
// The emulator writes its log beside its answers; the last lines may come a moment later.
constexpr int kLogWaitMs = 2000;

const QString kNotStored = QStringLiteral(
    "The sensor did not store the parameters in its EEPROM.\nThey are active now but will be lost when the "
    "sensor is switched off. Check the connection and press the update button again.");
// An answer that went astray tells nothing about the store itself.
const QString kStoreNotConfirmed = QStringLiteral("The sensor did not confirm the store; it may or may not "
                                                  "have stored the parameters in its EEPROM.\nThey are "
                                                  "active now; should the store not have taken, they will be "
                                                  "lost when the sensor is switched off. Check the "
                                                  "connection and press the update button again to be sure.");

// Every control an edit paints; the update must give each its normal colours back.
const QStringList kEditedControls{"Function1MinPosition",
                                  "Function1MaxPosition",
                                  "Function2MinPosition",
                                  "Function2MaxPosition",
                                  "Output1StartOut",
                                  "Output1EndOut",
                                  "Output1GlobErr",
                                  "Output2StartOut",
                                  "Output2EndOut",
                                  "Output2GlobErr",
                                  "FactoryNumber",
                                  "Length",
                                  "CycleTime",
                                  "UltrasonicSpeed",
                                  "Offset",
                                  "VWindow",
                                  "Hardware1",
                                  "Hardware2",
                                  "MinOut1",
                                  "MinOut2",
                                  "MaxOut1",
                                  "MaxOut2",
                                  "EditVqmMinPeak",
                                  "EditBallufMinPeak",
                                  "EditMACAddressH",
                                  "EditMACAddressL",
                                  "Function1Function",
                                  "Function1Source",
                                  "Function2Function",
                                  "Function2Source",
                                  "Output1Select",
                                  "Output2Select",
                                  "ChargepumpSettings",
                                  "CheckBoxAutodetection",
                                  "CheckBoxBallufBit"};

struct Box {
    Messages::Request request;
    bool hourglass;
    bool polling;
};

// The emulator and the window on its device, in factory mode and connected.
class Bench {
public:
    EmulatorProcess emulator;
    std::unique_ptr<MainFormRig> rig;
    QList<Box> boxes;
    // Answers for the coming boxes, in order; OK once they are used up.
    QList<QMessageBox::StandardButton> answers;

    bool start() {
        if (!emulator.start())
            return false;
        rig = std::make_unique<MainFormRig>(0, emulator.devicePath(), true);
        Messages::setResponder([this](const Messages::Request& request) {
            boxes << Box{request, QGuiApplication::overrideCursor() != nullptr, timer().isActive()};
            return answers.isEmpty() ? QMessageBox::Ok : answers.takeFirst();
        });
        showWindow();
        return connect();
    }

    TMainForm& form() { return rig->form(); }
    QTimer& timer() { return rig->timer1(); }
    template <typename T = QWidget> T* find(const QString& name) { return form().findChild<T*>(name); }
    QLineEdit* field(const QString& name) { return find<QLineEdit>(name); }

    // Shown and active, so that the focus can move, with no poll of its own running.
    bool showWindow() {
        form().show();
        timer().stop();
        form().activateWindow();
        return QTest::qWaitForWindowActive(&form());
    }

    bool connect() { return form().SensorConnected || rig->connect(); }

    void showPage(const char* name) {
        auto* pages = find<QTabWidget>(QStringLiteral("ParameterPage"));
        pages->setCurrentWidget(find(QLatin1String(name)));
    }

    // The text as the program would put it there: no handler acts on it.
    void fill(QLineEdit* edit, const QString& text) {
        form().UpdatingControls = true;
        edit->setText(text);
        form().UpdatingControls = false;
    }
    // Empties the field unseen, types the text key by key and commits it with Enter.
    void type(const QString& name, const QString& text) {
        fill(field(name), QString());
        QTest::keyClicks(field(name), text);
        QTest::keyClick(field(name), Qt::Key_Return);
        rig->settle();
    }
    // The menu item "Write while typing", as the user picks it.
    void writeWhileTyping(bool on) {
        QAction* item = find<QAction>(QStringLiteral("WriteWhileTyping"));
        if (item->isChecked() != on)
            item->trigger();
    }
    // The whole text in one change, as a paste (or emptying the field) does.
    void paste(const QString& name, const QString& text) {
        fill(field(name), text.isEmpty() ? QStringLiteral("-") : QString());
        field(name)->setText(text);
        rig->settle();
    }
    // Focus into the field, then Tab out of it.
    void leave(const QString& name) {
        field(name)->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(field(name), Qt::Key_Tab);
        rig->settle();
    }

    qsizetype logSize() const { return emulator.logLines().size(); }
    // The exchanges the box received from log line `from` on: "W 26 1300", "R 25".
    QStringList receivedSince(qsizetype from) const {
        return emulator.receivedSince(from, EmulatorProcess::WriteValues::Shown);
    }
    // Only the writes, by address.
    QStringList writeAddressesSince(qsizetype from) const {
        QStringList out;
        for (const QString& exchange : receivedSince(from))
            if (exchange.startsWith(QLatin1Char('W')))
                out << exchange.section(QLatin1Char(' '), 1, 1);
        return out;
    }

    // What the sensor's working register holds, read through the window's own link.
    std::optional<std::int32_t> sensorHolds(int reg) {
        klt::RegisterCell cell;
        if (!rig->onLink(
                [&](klt::TAnalogCom& com) { return com.ReadRegister(static_cast<std::uint8_t>(reg), cell); }))
            return std::nullopt;
        return cell.value;
    }
    // The image as the window last heard of it, once the connection has done its work.
    const klt::RegisterCell& cell(int reg) {
        rig->settle();
        return form().Image()[static_cast<std::size_t>(reg)];
    }

    // A sensor register set behind the window's back, then read into the image and shown,
    // as a full read would.
    bool setRegister(int address, std::int32_t value, int cellIndex = -1) {
        if (!emulator.command(QStringLiteral("set %1 %2").arg(address).arg(value)))
            return false;
        const int target = cellIndex < 0 ? address : cellIndex;
        if (!rig->onLink([&](klt::TAnalogCom& com) {
                return com.ReadRegister(static_cast<std::uint8_t>(address),
                                        com.ParameterImage[static_cast<std::size_t>(target)]);
            }))
            return false;
        form().ShowParameters();
        return true;
    }

    QStringList boxTexts() const {
        QStringList out;
        for (const Box& box : boxes)
            out << box.request.text;
        return out;
    }
};

Bench* bench = nullptr;

QString W(int address, std::int32_t value) {
    return QStringLiteral("W %1 %2").arg(address).arg(value);
}

std::int32_t Bits(std::optional<std::int32_t> value, std::uint32_t mask) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.value_or(0)) & mask);
}

} // namespace

class TestIntegrationFactory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (EmulatorProcess::program().isEmpty())
            QSKIP("this platform has no sensor emulator");
        bench = new Bench;
        QVERIFY2(bench->start(), qPrintable(bench->emulator.errorString()));
        QVERIFY(bench->form().FactoryPagesVisible());
    }

    void cleanupTestCase() {
        delete bench;
        bench = nullptr;
        Messages::setResponder(nullptr);
    }

    void init() {
        bench->boxes.clear();
        bench->answers.clear();
    }

    void cleanup() {
        QVERIFY(bench->emulator.command(QStringLiteral("clear")));
        bench->timer().stop();
        if (!bench->form().isVisible())
            QVERIFY(bench->showWindow());
        QVERIFY(bench->connect());
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    // --- Extended page

    // A factory field's value reaches the window's image only with the sensor's acceptance:
    // not while the write waits or runs, and never when the sensor refuses it.
    void factoryEdit_imageTakesTheValueOnlyOnceAccepted_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("accepted") << false;
        QTest::newRow("refused") << true;
    }
    void factoryEdit_imageTakesTheValueOnlyOnceAccepted() {
        QFETCH(bool, refused);
        bench->showPage("TabSheet1");
        const std::int32_t before = bench->cell(klt::OffsetReg).value;
        const std::int32_t typed = before == 123 ? 124 : 123;
        if (refused)
            QVERIFY(bench->emulator.command(QStringLiteral("nak %1").arg(klt::OffsetReg)));
        bench->fill(bench->field(QStringLiteral("Offset")), QString());
        bench->field(QStringLiteral("Offset"))->setText(QString::number(typed));
        QCOMPARE(bench->form().Image()[klt::OffsetReg].value, before);
        QCOMPARE(bench->cell(klt::OffsetReg).value, refused ? before : typed);
        if (!refused)
            QCOMPARE(bench->sensorHolds(klt::OffsetReg), typed);
    }

    // Writing while typing, each keystroke resets cycle time, velocity window and charge pump
    // for the length typed so far, and writes the length last.
    void length_typedKeyByKey_leavesItsDefaultsInTheSensor() {
        bench->showPage("TabSheet1");
        bench->writeWhileTyping(true);
        const auto off = qScopeGuard([this] { bench->writeWhileTyping(false); });
        const qsizetype from = bench->logSize();
        bench->type(QStringLiteral("Length"), QStringLiteral("1300"));

        QCOMPARE(bench->sensorHolds(klt::CycleTimeReg), 4000);
        const std::optional<std::int32_t> setup = bench->sensorHolds(klt::SensorSetupReg);
        QCOMPARE(Bits(setup, 0x3F), 10);
        QCOMPARE(Bits(setup, 0xE000), 0x8000);
        QCOMPARE(bench->sensorHolds(klt::LengthReg), 1300);
        QStringList writes = bench->writeAddressesSince(from);
        // Velocity window, cycle time, charge pump and length for the last key at least, and
        // for no key more than once: keys that come faster than the writes replace the
        // writes of the key before that have not started.
        QVERIFY2(writes.size() >= 4 && writes.size() <= 16, qPrintable(writes.join(QLatin1Char(' '))));
        QCOMPARE(writes.last(), QStringLiteral("26"));
        QCOMPARE(bench->field(QStringLiteral("CycleTime"))->text(), QStringLiteral("1000"));
        QCOMPARE(bench->field(QStringLiteral("VWindow"))->text(), QStringLiteral("10"));
        QCOMPARE(bench->find<TRadioGroup>(QStringLiteral("ChargepumpSettings"))->itemIndex(), 1);
        for (const char* name : {"Length", "CycleTime", "VWindow", "ChargepumpSettings"})
            QVERIFY2(klt::IsMarkedEdited(bench->find(QLatin1String(name))), name);
        QVERIFY(bench->form().ChangesPending);
        QVERIFY(bench->boxes.isEmpty());
    }

    void length_defaultsAtTheBoundaries_data() {
        QTest::addColumn<QString>("length");
        QTest::addColumn<std::int32_t>("cycleTime"); // µs
        QTest::addColumn<int>("stage");              // charge-pump item
        QTest::addColumn<std::int32_t>("chargeCode");
        QTest::newRow("625: 1 stage") << "625" << 500 << 0 << 0x4000;
        QTest::newRow("626: 3 stages") << "626" << 500 << 1 << 0x8000;
        QTest::newRow("1200: 500 us") << "1200" << 500 << 1 << 0x8000;
        QTest::newRow("1201: 1000 us") << "1201" << 1000 << 1 << 0x8000;
        QTest::newRow("1875: 3 stages") << "1875" << 1000 << 1 << 0x8000;
        QTest::newRow("1876: 6 stages") << "1876" << 1000 << 2 << 0xC000;
        QTest::newRow("4800: 2000 us") << "4800" << 2000 << 2 << 0xC000;
        QTest::newRow("4801: 5000 us") << "4801" << 5000 << 2 << 0xC000;
        QTest::newRow("0: 500 us") << "0" << 500 << 0 << 0x4000;
    }
    void length_defaultsAtTheBoundaries() {
        QFETCH(QString, length);
        QFETCH(std::int32_t, cycleTime);
        QFETCH(int, stage);
        QFETCH(std::int32_t, chargeCode);
        bench->showPage("TabSheet1");
        // From another length, so that every default has to change or be written again.
        bench->paste(QStringLiteral("Length"), QStringLiteral("3000"));
        const qsizetype from = bench->logSize();
        bench->paste(QStringLiteral("Length"), length);

        QCOMPARE(bench->field(QStringLiteral("CycleTime"))->text(), QString::number(cycleTime));
        QCOMPARE(bench->find<TRadioGroup>(QStringLiteral("ChargepumpSettings"))->itemIndex(), stage);
        QCOMPARE(bench->sensorHolds(klt::CycleTimeReg), cycleTime * 4);
        QCOMPARE(Bits(bench->sensorHolds(klt::SensorSetupReg), 0xE000), chargeCode);
        QCOMPARE(bench->sensorHolds(klt::LengthReg), length.toInt());
        // Each dependent step runs once: no register is written twice for one change.
        QCOMPARE(bench->writeAddressesSince(from), (QStringList{"29", "28", "29", "26"}));
    }

    // A cycle time puts 10000 / µs into the velocity window; none (0) keeps the window
    // shown and writes it back into bits 0-5 after bits 0-7 were cleared.
    void cycleTime_setsTheVelocityWindow_data() {
        QTest::addColumn<QString>("cycleTime");
        QTest::addColumn<QString>("window"); // shown afterwards
        QTest::addColumn<std::int32_t>("register28");
        QTest::addColumn<std::int32_t>("lowByte"); // register 29, bits 0-7
        QTest::newRow("1000 us") << "1000"
                                 << "10" << 4000 << 10;
        QTest::newRow("10001 us gives 0") << "10001"
                                          << "0" << 40004 << 0;
        QTest::newRow("100 us loses the upper bits") << "100"
                                                     << "100" << 400 << 36;
        QTest::newRow("zero") << "0"
                              << "7" << 0 << 7;
    }
    void cycleTime_setsTheVelocityWindow() {
        QFETCH(QString, cycleTime);
        QFETCH(QString, window);
        QFETCH(std::int32_t, register28);
        QFETCH(std::int32_t, lowByte);
        bench->showPage("TabSheet1");
        // Bits 6 and 7 set in the sensor, which the new cycle time must clear.
        QVERIFY(bench->setRegister(klt::SensorSetupReg, (5 << 16) | (3 << 20) | 0x8000 | 0xC0));
        bench->fill(bench->field(QStringLiteral("VWindow")), QStringLiteral("7"));
        const qsizetype from = bench->logSize();
        bench->paste(QStringLiteral("CycleTime"), cycleTime);

        QCOMPARE(bench->field(QStringLiteral("VWindow"))->text(), window);
        QCOMPARE(bench->sensorHolds(klt::CycleTimeReg), register28);
        const std::optional<std::int32_t> setup = bench->sensorHolds(klt::SensorSetupReg);
        QCOMPARE(Bits(setup, 0xFF), lowByte);
        QCOMPARE(Bits(setup, 0xFFFF00), (5 << 16) | (3 << 20) | 0x8000);
        QCOMPARE(bench->writeAddressesSince(from), (QStringList{"29", "28"}));
    }

    void velocityWindow_keepsSixBits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::int32_t>("bits");
        QTest::newRow("20") << "20" << 20;
        QTest::newRow("64 stores 0") << "64" << 0;
        QTest::newRow("70 stores 6") << "70" << 6;
    }
    void velocityWindow_keepsSixBits() {
        QFETCH(QString, typed);
        QFETCH(std::int32_t, bits);
        bench->showPage("TabSheet1");
        const std::optional<std::int32_t> before = bench->sensorHolds(klt::SensorSetupReg);
        bench->paste(QStringLiteral("VWindow"), typed);
        const std::optional<std::int32_t> after = bench->sensorHolds(klt::SensorSetupReg);
        QCOMPARE(Bits(after, 0x3F), bits);
        QCOMPARE(Bits(after, ~0x3Fu), Bits(before, ~0x3Fu));
        QCOMPARE(bench->field(QStringLiteral("VWindow"))->text(), typed);
    }

    // The speeds shown stay; their registers follow the new window in the image only.
    void velocityWindow_rescalesAVelocityFunctionInTheImageOnly() {
        bench->showPage("TabSheet1");
        bench->paste(QStringLiteral("CycleTime"), QStringLiteral("1000"));
        auto* kind = bench->find<TRadioGroup>(QStringLiteral("Function1Function"));
        kind->setItemIndex(1); // velocity
        bench->fill(bench->field(QStringLiteral("Function1MinPosition")), QStringLiteral("2.5"));
        bench->fill(bench->field(QStringLiteral("Function1MaxPosition")), QStringLiteral("-1.25"));
        const std::optional<std::int32_t> start = bench->sensorHolds(klt::Function1StartReg);
        const std::optional<std::int32_t> end = bench->sensorHolds(klt::Function1EndReg);
        const qsizetype from = bench->logSize();

        bench->paste(QStringLiteral("VWindow"), QStringLiteral("20"));
        kind->setItemIndex(0);

        // 20 cycles of 1000 µs: 2.5 m/s is 50000 in the register.
        QCOMPARE(bench->cell(klt::Function1StartReg).value, 50000);
        QCOMPARE(bench->cell(klt::Function1EndReg).value, -25000);
        QCOMPARE(bench->writeAddressesSince(from), QStringList{"29"});
        QCOMPARE(bench->sensorHolds(klt::Function1StartReg), start);
        QCOMPARE(bench->sensorHolds(klt::Function1EndReg), end);
    }

    // Leaving the field fills the number to eight digits and writes the same value once more;
    // a text that is no number writes nothing, is reported and keeps the focus.
    void factoryNumber_leavingTheField_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<std::int32_t>("inSensor");
        QTest::addColumn<bool>("reported");
        QTest::newRow("4711") << "4711"
                              << "00004711" << 4711 << false;
        QTest::newRow("eight digits stay") << "23110457"
                                           << "23110457" << 23110457 << false;
        QTest::newRow("abc keeps the sensor's number") << "abc"
                                                       << "abc" << kDefaultFactoryNumber << true;
        // The zeros go in front of the minus sign, and that text still means -12.
        QTest::newRow("negative") << "-12"
                                  << "00000-12" << -12 << false;
    }
    void factoryNumber_leavingTheField() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(std::int32_t, inSensor);
        QFETCH(bool, reported);
        bench->showPage("TabSheet1");
        bench->type(QStringLiteral("FactoryNumber"), typed);
        const qsizetype from = bench->logSize();
        bench->leave(QStringLiteral("FactoryNumber"));

        QLineEdit* number = bench->field(QStringLiteral("FactoryNumber"));
        QCOMPARE(number->text(), shown);
        QCOMPARE(bench->sensorHolds(klt::FactoryNumberReg), inSensor);
        QCOMPARE(bench->form().LastFactoryNumber, inSensor);
        QCOMPARE(number->hasFocus(), reported);
        QCOMPARE(bench->form().MissedPolls, reported ? 65535u : 0u);
        QCOMPARE(bench->boxTexts(),
                 reported ? QStringList{"Please enter a valid factory number"} : QStringList{});
        for (const QString& exchange : bench->receivedSince(from))
            QVERIFY2(exchange == W(klt::FactoryNumberReg, inSensor) || exchange.startsWith(QLatin1Char('R')),
                     qPrintable(exchange));

        // Back to the sensor's own number, so that the polls know it.
        bench->type(QStringLiteral("FactoryNumber"), QString::number(kDefaultFactoryNumber));
        QCOMPARE(bench->form().LastFactoryNumber, kDefaultFactoryNumber);
    }

    // --- sensor update and factory settings

    void update_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("reported");
        QTest::addColumn<bool>("stillPending");
        QTest::newRow("accepted") << true << "" << (QStringList{W(68, 0)} + readAllFrames()) << QStringList{}
                                  << false;
        QTest::newRow("refused") << true << "nak 68" << (QStringList{W(68, 0)} + readAllFrames())
                                 << QStringList{kNotStored} << true;
        QTest::newRow("answer garbled") << true << "garbage 68" << (QStringList{W(68, 0)} + readAllFrames())
                                        << QStringList{kStoreNotConfirmed} << true;
        QTest::newRow("not connected")
            << false << "" << QStringList{} << QStringList{"Please check senor connection"} << true;
    }
    void update() {
        QFETCH(bool, connected);
        QFETCH(QString, fault);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, reported);
        QFETCH(bool, stillPending);
        bench->showPage("TabSheet1");
        bench->paste(QStringLiteral("Offset"), QStringLiteral("-125"));
        for (const QString& name : kEditedControls) {
            QWidget* control = bench->find(name);
            QVERIFY2(control, qPrintable(name));
            klt::MarkEdited(control);
        }
        if (!fault.isEmpty())
            QVERIFY(bench->emulator.command(fault));
        bench->form().SensorConnected = connected;
        auto* button = bench->find<QPushButton>(QStringLiteral("EEPROMUpdateButton"));
        QVERIFY(button->isEnabled());
        const qsizetype from = bench->logSize();

        button->click();
        QVERIFY2(bench->timer().isActive(), "the poll timer stays off after the update");
        bench->timer().stop();
        QTRY_COMPARE_WITH_TIMEOUT(bench->receivedSince(from), sent, kLogWaitMs);
        QCOMPARE(bench->boxTexts(), reported);
        for (const Box& box : bench->boxes) {
            QVERIFY2(!box.hourglass, "the hourglass was up over the message");
            QVERIFY2(!box.polling, "a poll could run while the message was up");
        }
        QCOMPARE(bench->form().ChangesPending, stillPending);
        QCOMPARE(button->isEnabled(), stillPending);
        for (const QString& name : kEditedControls)
            QVERIFY2(klt::IsMarkedEdited(bench->find(name)) == !connected, qPrintable(name));
        if (connected)
            QCOMPARE(bench->field(QStringLiteral("Offset"))->text(), QStringLiteral("-125"));
        bench->form().SensorConnected = true;
    }

    // Each step's failure is told after its own exchange, and the pages show what the sensor
    // holds afterwards either way. A reload whose answer went astray may have happened: the
    // message does not call it an error of the reload.
    void readFactorySettings_reportsEachStepAndRefreshes_data() {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QStringList>("reported");
        QTest::newRow("both refused")
            << QStringList{"nak 65", "nak 67"}
            << QStringList{"Error setting the security bit", "Error reloading factory settings"};
        QTest::newRow("reload answer garbled")
            << QStringList{"garbage 67"}
            << QStringList{"The sensor did not confirm reloading its factory settings; it may or may not "
                           "have reloaded them.\nThe pages show what it holds now."};
    }
    void readFactorySettings_reportsEachStepAndRefreshes() {
        QFETCH(QStringList, faults);
        QFETCH(QStringList, reported);
        bench->showPage("TabSheet1");
        for (const QString& fault : faults)
            QVERIFY(bench->emulator.command(fault));
        bench->fill(bench->field(QStringLiteral("Length")), QStringLiteral("not what the sensor holds"));
        bench->form().ClearChangesPending();
        const qsizetype from = bench->logSize();

        bench->find<QPushButton>(QStringLiteral("ReadFactorySettingsButton"))->click();
        QVERIFY(bench->timer().isActive());
        bench->timer().stop();
        QTRY_COMPARE_WITH_TIMEOUT(
            bench->receivedSince(from),
            (QStringList{W(65, proto::kCommandValue), W(67, proto::kCommandValue)} + readAllFrames()),
            kLogWaitMs);
        QCOMPARE(bench->boxTexts(), reported);
        // A reload whose answer went astray may have taken: the page shows whichever it did.
        const std::optional<std::int32_t> length = bench->sensorHolds(klt::LengthReg);
        QVERIFY(length);
        QCOMPARE(bench->field(QStringLiteral("Length"))->text(), QString::number(*length));
        QVERIFY(bench->form().ChangesPending);
        QVERIFY(bench->find<QPushButton>(QStringLiteral("EEPROMUpdateButton"))->isEnabled());
    }

    void writeFactorySettings_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("reported");
        QTest::newRow("accepted") << "" << QStringList{};
        QTest::newRow("refused") << "nak 66"
                                 << QStringList{
                                        "The sensor did not store the current settings as its factory "
                                        "settings.\nThe factory settings are unchanged."};
        // The answer went astray: the sensor may well have stored them.
        QTest::newRow("answer garbled")
            << "garbage 66"
            << QStringList{"The sensor did not confirm storing the current settings as its factory settings; "
                           "it may or may not have stored them.\nCheck the connection and write the factory "
                           "settings again to be sure."};
    }
    void writeFactorySettings() {
        QFETCH(QString, fault);
        QFETCH(QStringList, reported);
        if (!fault.isEmpty())
            QVERIFY(bench->emulator.command(fault));
        bench->showPage("TabSheet1");
        const bool pending = bench->form().ChangesPending;
        const qsizetype from = bench->logSize();
        bench->find<QPushButton>(QStringLiteral("WriteFactorySettings"))->click();
        QVERIFY(bench->timer().isActive());
        bench->timer().stop();
        QTRY_COMPARE_WITH_TIMEOUT(bench->receivedSince(from),
                                  (QStringList{W(65, proto::kCommandValue), W(66, proto::kCommandValue)}),
                                  kLogWaitMs);
        QCOMPARE(bench->boxTexts(), reported);
        QCOMPARE(bench->form().ChangesPending, pending);
    }

    void restoreFactorySettings_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("no") << false << QStringList{};
        QTest::newRow("yes") << true
                             << (QStringList{W(65, proto::kCommandValue), W(67, proto::kCommandValue)} +
                                 readAllFrames() + QStringList{W(68, 0)} + readAllFrames());
    }
    void restoreFactorySettings() {
        QFETCH(bool, yes);
        QFETCH(QStringList, sent);
        bench->showPage("TabSheet1");
        // Factory settings with a known offset, then another offset in the working registers.
        bench->paste(QStringLiteral("Offset"), QStringLiteral("555"));
        bench->find<QPushButton>(QStringLiteral("WriteFactorySettings"))->click();
        bench->paste(QStringLiteral("Offset"), QStringLiteral("777"));
        bench->answers << (yes ? QMessageBox::Yes : QMessageBox::No);
        const qsizetype from = bench->logSize();

        bench->find<QAction>(QStringLiteral("Restorefactorysettings"))->trigger();
        bench->timer().stop();
        QTRY_COMPARE_WITH_TIMEOUT(bench->receivedSince(from), sent, kLogWaitMs);
        QVERIFY(!bench->boxes.isEmpty());
        const Messages::Request& question = bench->boxes.first().request;
        QCOMPARE(question.text,
                 QStringLiteral("This will overwrite your settings with the original factory settings"));
        QCOMPARE(question.title, QStringLiteral("Overwrite User Settings?"));
        QCOMPARE(question.buttons, Messages::Buttons::YesNo);
        QCOMPARE(bench->boxes.size(), 1);
        QCOMPARE(bench->form().ChangesPending, !yes);
        QCOMPARE(bench->field(QStringLiteral("Offset"))->text(),
                 yes ? QStringLiteral("555") : QStringLiteral("777"));
        QCOMPARE(bench->sensorHolds(klt::OffsetReg), yes ? 555 : 777);
    }

    // --- Calibration page

    // Each button drives its DAC (channel in bits 16-23, code in bits 0-15) and then asks for
    // the other channel with the poll held off; a code that is no number sends nothing.
    void dacButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("reported");
        const QString toChannel1 = QStringLiteral("Switch communication to channel 1 and click OK when done");
        const QString toChannel2 = QStringLiteral("Switch communication to channel 2 and click OK when done");
        QTest::newRow("Set Max DAC 2") << "SetMaxDAC2"
                                       << "" << QStringList{W(72, 196607)} << toChannel1;
        QTest::newRow("Set Min DAC 1") << "SetMinDAC1"
                                       << "" << QStringList{W(72, 65536)} << toChannel2;
        QTest::newRow("Set DAC 1 65536 drives 0") << "SetDAC1"
                                                  << "65536" << QStringList{W(72, 65536)} << toChannel2;
        QTest::newRow("Set DAC 2 -1 drives 65535") << "SetDAC2"
                                                   << "-1" << QStringList{W(72, 196607)} << toChannel1;
        QTest::newRow("Set DAC 1 70000 drives 4464")
            << "SetDAC1"
            << "70000" << QStringList{W(72, 65536 + 4464)} << toChannel2;
        QTest::newRow("Set DAC 1 empty") << "SetDAC1"
                                         << "" << QStringList{} << "'' is not a valid integer value";
        QTest::newRow("Set DAC 2 not a number")
            << "SetDAC2"
            << "12a" << QStringList{} << "'12a' is not a valid integer value";
    }
    void dacButtons() {
        QFETCH(QString, button);
        QFETCH(QString, code);
        QFETCH(QStringList, sent);
        QFETCH(QString, reported);
        bench->showPage("Calibration");
        const QString codeField =
            button.endsWith(QLatin1Char('1')) ? QStringLiteral("DAC1Val") : QStringLiteral("DAC2Val");
        bench->field(codeField)->setText(code);
        bench->timer().start();
        const qsizetype from = bench->logSize();

        bench->find<QPushButton>(button)->click();
        QVERIFY2(bench->timer().isActive(), "the poll timer stays off after the DAC command");
        bench->timer().stop();
        QTRY_COMPARE_WITH_TIMEOUT(bench->receivedSince(from), sent, kLogWaitMs);
        QCOMPARE(bench->boxTexts(), QStringList{reported});
        // The prompt waits with the poll held off; a refused code leaves the poll alone.
        QCOMPARE(bench->boxes.first().polling, sent.isEmpty());
        QVERIFY(!bench->boxes.first().hourglass);
    }

    // The output's registers are encoded against the new range before the range goes to the
    // sensor; an empty range is widened by one in the image, and the sensor gets what its
    // output registers were computed with.
    void calibration_equalToTheOtherEnd_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::int32_t>("sensorMin");
        QTest::addColumn<std::int32_t>("sensorMax");
        QTest::addColumn<std::int32_t>("imageMax");
        QTest::newRow("minimum equal to the stored maximum")
            << "MinOut1" << QString::number(kDefaultDac1Max) << kDefaultDac1Max << kDefaultDac1Max
            << kDefaultDac1Max + 1;
        QTest::newRow("maximum equal to the stored minimum")
            << "MaxOut1" << QString::number(kDefaultDac1Min) << kDefaultDac1Min << kDefaultDac1Min + 1
            << kDefaultDac1Min + 1;
    }
    void calibration_equalToTheOtherEnd() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(std::int32_t, sensorMin);
        QFETCH(std::int32_t, sensorMax);
        QFETCH(std::int32_t, imageMax);
        QVERIFY(bench->setRegister(klt::Dac1MinReg, kDefaultDac1Min));
        QVERIFY(bench->setRegister(klt::Dac1MaxReg, kDefaultDac1Max));
        bench->showPage("Calibration");
        const qsizetype from = bench->logSize();
        bench->paste(field, typed);

        const QString calibration =
            field == QLatin1String("MinOut1") ? QStringLiteral("6") : QStringLiteral("7");
        // The output's registers go out whole before the range; a re-encoding that a newer one
        // of the same output overtook may have stopped after its first registers.
        const QStringList writes = bench->writeAddressesSince(from);
        const QStringList whole{"4", "5", "8", "9", "11", calibration};
        QVERIFY2(writes.size() >= whole.size() && writes.mid(writes.size() - whole.size()) == whole,
                 qPrintable(writes.join(QLatin1Char(','))));
        QVERIFY2(whole.mid(0, writes.size() - whole.size()) == writes.mid(0, writes.size() - whole.size()),
                 qPrintable(writes.join(QLatin1Char(','))));
        QCOMPARE(bench->sensorHolds(klt::Dac1MinReg), sensorMin);
        QCOMPARE(bench->sensorHolds(klt::Dac1MaxReg), sensorMax);
        QCOMPARE(bench->cell(klt::Dac1MaxReg).value, imageMax);
        QCOMPARE(bench->field(field)->text(), typed);
    }

    void outputType_4to20mAOnOutput2_leavesOutput1Alone() {
        bench->showPage("Calibration");
        auto* hardware1 = bench->find<QComboBox>(QStringLiteral("Hardware1"));
        auto* hardware2 = bench->find<QComboBox>(QStringLiteral("Hardware2"));
        hardware1->setFocus();
        hardware1->setCurrentIndex(2);
        QTest::keyClick(hardware1, Qt::Key_Up); // "0-20mA"
        const std::optional<std::int32_t> before = bench->sensorHolds(klt::SensorSetupReg);
        QCOMPARE(Bits(before, 0xF0000), 2 << 16);

        hardware2->setFocus();
        QTest::keyClick(hardware2, Qt::Key_End); // "4-20mA"
        const std::optional<std::int32_t> after = bench->sensorHolds(klt::SensorSetupReg);
        QCOMPARE(Bits(after, 0xF00000), 5 << 20);
        QCOMPARE(Bits(after, ~0xF00000u), Bits(before, ~0xF00000u));
        QVERIFY(klt::IsMarkedEdited(hardware2));
        QCOMPARE(bench->find<QLabel>(QStringLiteral("Output2Label"))->text(), QStringLiteral("4-20mA"));
        QCOMPARE(bench->find<QLabel>(QStringLiteral("Output2L1"))->text(), QStringLiteral("µA"));
    }

    // --- Magnet detection page

    void autodetection_anyNonZeroShowsChecked_clicksWrite0Then1() {
        bench->showPage("AdConverter");
        QVERIFY(bench->setRegister(klt::AutodetectionReg, 5));
        auto* box = bench->find<QCheckBox>(QStringLiteral("CheckBoxAutodetection"));
        QVERIFY(box->isChecked());
        const qsizetype from = bench->logSize();
        box->click();
        box->click();
        QTRY_COMPARE_WITH_TIMEOUT(bench->receivedSince(from), (QStringList{W(38, 0), W(38, 1)}), kLogWaitMs);
        QVERIFY(klt::IsMarkedEdited(box));
    }

    void temperature_shownInDegrees_data() {
        QTest::addColumn<std::int32_t>("tenths");
        QTest::addColumn<QString>("shown");
        QTest::newRow("235") << 235 << "23.5";
        QTest::newRow("-50") << -50 << "-5";
    }
    void temperature_shownInDegrees() {
        QFETCH(std::int32_t, tenths);
        QFETCH(QString, shown);
        QVERIFY(bench->setRegister(proto::TemperatureAddress, tenths, klt::TemperatureCell));
        QCOMPARE(bench->field(QStringLiteral("EditTemperature"))->text(), shown);
        QVERIFY(!bench->field(QStringLiteral("EditTemperature"))->isEnabled());
    }

    // --- quitting

    void quit_withUnstoredChanges_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("reported");
        QTest::newRow("store and quit") << int(QMessageBox::Yes) << "" << true
                                        << (QStringList{W(68, 0)} + readAllFrames()) << QStringList{};
        QTest::newRow("store refused")
            << int(QMessageBox::Yes) << "nak 68" << false << (QStringList{W(68, 0)} + readAllFrames())
            << QStringList{kNotStored};
        QTest::newRow("quit without storing")
            << int(QMessageBox::No) << "" << true << QStringList{} << QStringList{};
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << "" << false << QStringList{} << QStringList{};
    }
    void quit_withUnstoredChanges() {
        QFETCH(int, answer);
        QFETCH(QString, fault);
        QFETCH(bool, closes);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, reported);
        bench->showPage("TabSheet1");
        bench->paste(QStringLiteral("Offset"), QStringLiteral("4321"));
        QVERIFY(bench->form().ChangesPending);
        if (!fault.isEmpty())
            QVERIFY(bench->emulator.command(fault));
        bench->answers << static_cast<QMessageBox::StandardButton>(answer);
        const qsizetype from = bench->logSize();

        bench->find<QAction>(QStringLiteral("FileExitItem"))->trigger();
        bench->timer().stop();
        QCOMPARE(bench->form().isVisible(), !closes);
        QTRY_COMPARE_WITH_TIMEOUT(bench->receivedSince(from), sent, kLogWaitMs);
        QVERIFY(!bench->boxes.isEmpty());
        const Messages::Request& question = bench->boxes.first().request;
        QCOMPARE(question.buttons, Messages::Buttons::YesNoCancel);
        QCOMPARE(question.buttonTexts, (QStringList{"&Store and quit", "&Quit without storing", "Cancel"}));
        QStringList later;
        for (const Box& box : bench->boxes.mid(1))
            later << box.request.text;
        QCOMPARE(later, reported);
    }

    // Nothing pending: the window closes without a question.
    void quit_nothingPending_closesAtOnce() {
        bench->form().ClearChangesPending();
        bench->find<QAction>(QStringLiteral("FileExitItem"))->trigger();
        QVERIFY(!bench->form().isVisible());
        QVERIFY(bench->boxes.isEmpty());
    }
};

QTEST_MAIN(TestIntegrationFactory)
#include "tst_integration_factory.moc"
