// The real POSIX link on the real clock against the sensor emulator on a pseudo-terminal.
#include "support/CpuLoad.h"
#include "support/EmulatorProcess.h"

#include "link/AnalogCom.h"
#include "link/Protocol.h"
#include "link/SerialCom.h"
#include "tools/boxmodel/EmulatorTiming.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <QThread>

#include <array>
#include <optional>

using klt::RegisterCell;
using klt::TAnalogCom;
using klt::test::EmulatorProcess;
namespace proto = klt::proto;

namespace {

// Register 26's value in the emulator's default sensor; later checks compare against it, and it
// also bounds magnet 1's position (at most 1000 * 1000 = 1,000,000).
constexpr std::int32_t kDefaultLength = 1000;
// Register 30's value in the default sensor; an edit to it that is never stored must come back as
// this after a restart.
constexpr std::int32_t kDefaultOffset = 1500;

// One configurator's view of the port: its own link and its own port numbering, so that
// tests never share a number or an open device.
struct Client {
    // Each Client has its own PortDirectory, handed to its link below, so two clients in one check
    // keep separate port bookkeeping.
    klt::PortDirectory ports;
    // Built on the system clock and the platform's serial factory, so every exchange runs on real
    // time and a real device.
    TAnalogCom com{klt::systemClock(), klt::platformSerialFactory(), ports};

    // Only opens the device at the protocol's baud rate and timeout; the box stays asleep and
    // locked until WakeProgrammer and unlock.
    bool open(const EmulatorProcess& emulator) {
        return com.OpenDevice(emulator.devicePath().toStdString(), proto::kBaud, proto::kTimeoutMs);
    }
    // Writing kCommandValue to the security-bit address sets the bit; until then the box refuses
    // register writes.
    bool unlock() {
        std::int32_t code = proto::kCommandValue;
        return com.WriteRegister(proto::SecurityBitAddress, code);
    }
    // The order matters and && stops at the first failure: a sleeping box ignores the unlock
    // frame, so waking must come before it.
    bool connect(const EmulatorProcess& emulator) {
        return open(emulator) && com.WakeProgrammer() && unlock();
    }
    // For a real register the value goes into ParameterImage first and is sent from there, so the
    // image matches what the sensor was told. Addresses from kRegisterCount up (wake, store and
    // reload commands) have no image cell and go with the bare value.
    bool write(std::uint8_t address, std::int32_t value) {
        if (address < proto::kRegisterCount) {
            com.ParameterImage[address].value = value;
            return com.WriteRegister(address, com.ParameterImage[address].value);
        }
        return com.WriteRegister(address, value);
    }
    // The register's value as the sensor has it now, or nothing when the read failed.
    std::optional<std::int32_t> read(std::uint8_t address) {
        // A failed read yields nullopt, so a comparison such as length == 1250 is false when the
        // box did not answer.
        RegisterCell cell;
        if (!com.ReadRegister(address, cell))
            return std::nullopt;
        return cell.value;
    }
};

// The one line goes into the settings' fault list, e.g. "silent" or "family 625132000", so the
// emulator starts in that state.
EmulatorProcess::Settings startingWith(const QString& fault) {
    EmulatorProcess::Settings settings;
    settings.faults << fault;
    return settings;
}

// Used only in failure messages, so an empty read shows as words and not as a number.
QString describe(const std::optional<std::int32_t>& value) {
    return value ? QString::number(*value) : QStringLiteral("no answer");
}

// The lines of the log after the last one containing marker (all of them without a marker).
QStringList linesAfter(const QStringList& lines, const QString& marker) {
    // from is reset at every line with the marker, so the last match wins. For [a, m, b, m, c]
    // with marker m it ends at 4 and gives [c]. With no match it stays 0 and gives the whole list.
    qsizetype from = 0;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains(marker))
            from = i + 1;
    return lines.mid(from);
}

} // namespace

// Every slot starts its own emulator and its own Client, so no slot relies on state left by
// another.
class TestIntegrationLink : public QObject {
    Q_OBJECT

private slots:
    // Skips the whole class when the platform has no emulator program to start.
    void initTestCase();

    void sleepingBox_wakesRefusesWritesUntilUnlockedThenReadsAll();
    void wakeFrameWithAnotherValue_leavesTheBoxAsleep_data();
    void wakeFrameWithAnotherValue_leavesTheBoxAsleep();
    void editWriteAllAndStore_surviveRestartButUnstoredEditIsLost();
    void factoryCopy_storedAndReloaded();
    void unplugAndReplug_checkLinkReopensTheSamePath();
    void portHeldByAnotherOpener_isRefusedUntilReleased();
    void replyFaults_data();
    void replyFaults();
    void oneLostAnswer_readAllAndWriteAllSucceed();
    void otherFamily_failsReadAllAfterEveryRegister();
    void silentBox_ignoresEvenTheWakeUpFrame();
    void dacCommand_secondAcknowledgementIsTheAnswer();
    void busyMachine_everyAcceptedWriteIsHeard();
    void boxAnsweringWithin10ms_isNotHeard_data();
    void boxAnsweringWithin10ms_isNotHeard();
    void lineNoise_isDroppedAndTheNextFrameAnswered();
    void damagedStateFile_startsWithDefaultsAndKeepsTheFile();
    void badCommandLines_areAnsweredWithAnError_data();
    void badCommandLines_areAnsweredWithAnError();
};

void TestIntegrationLink::initTestCase() {
    if (EmulatorProcess::program().isEmpty())
        QSKIP("this platform has no sensor emulator");
}

void TestIntegrationLink::sleepingBox_wakesRefusesWritesUntilUnlockedThenReadsAll() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    Client client;
    QVERIFY2(client.open(emulator), "the emulator's device did not open");

    // Before the wake-up frame the box must stay silent, so the read gives nothing.
    const auto beforeWake = client.read(25);
    QVERIFY2(!beforeWake, qPrintable("a sleeping box answered register 25 with " + describe(beforeWake)));

    QVERIFY(client.com.WakeProgrammer());
    // Exactly one wake-up frame in the log: a box that answers is woken on the first attempt.
    QCOMPARE(emulator.countInLog("RX W 64 50 52 4F 47 0D"), 1);

    // Awake but still locked, the box refuses the write and logs why.
    QVERIFY2(!client.write(26, 1250), "a register write was accepted before the security bit");
    QVERIFY(emulator.log().contains("refused: security bit not set"));
    QVERIFY2(client.unlock(), "the security bit was refused");

    // After the unlock, ReadAll must mark every register of the image valid.
    QVERIFY2(client.com.ReadAll(), "ReadAll failed against the default sensor");
    for (int index = 0; index < proto::kRegisterCount; ++index)
        QVERIFY2(client.com.ParameterImage[index].valid,
                 qPrintable(QString("register %1 not valid").arg(index)));
    const auto& image = client.com.ParameterImage;
    QCOMPARE(image[26].value, kDefaultLength);
    // The factory number must have eight digits, i.e. lie between 10,000,000 and 99,999,999.
    QVERIFY2(image[25].value >= 10000000 && image[25].value <= 99999999,
             qPrintable(QString("factory number %1 has not eight digits").arg(image[25].value)));
    QVERIFY2(TAnalogCom::IsFamilyIdentity(client.com.DeviceIdentity.value),
             qPrintable(QString("identity %1 is not of the family").arg(client.com.DeviceIdentity.value)));
    // Output types: 4-20 mA on output 1, +10 V on output 2.
    QCOMPARE((image[29].value >> 16) & 0xF, 5);
    // Each output's type sits in its own four-bit field of register 29: bits 16 to 19 for output 1
    // and bits 20 to 23 for output 2.
    QCOMPARE((image[29].value >> 20) & 0xF, 3);
    // ReadAll also fills the extra cells from ThresholdPeakCell to MacLowCell inclusive, and these
    // must be valid too.
    for (int cell = klt::ThresholdPeakCell; cell <= klt::MacLowCell; ++cell)
        QVERIFY2(image[cell].valid, qPrintable(QString("extra cell %1 not valid").arg(cell)));
    QCOMPARE(image[klt::InputVoltageCell].value, 24);
    QCOMPARE(image[klt::TemperatureCell].value, 235);

    // The magnet moves along the rod, so that a live plot shows a curve.
    const auto first = client.read(proto::Magnet1Address);
    // second stays empty until the loop has read once; the do-while guarantees at least one read.
    std::optional<std::int32_t> second;
    // The loop keeps reading while the first read succeeded and the value has not changed, for at
    // most 5 s. A failed first read stops it after one pass, and the check below then fails.
    const QDeadlineTimer deadline(5000);
    do
        second = client.read(proto::Magnet1Address);
    while (first && second == first && !deadline.hasExpired());
    // Both reads must have answered and must differ, so the magnet really moved within the
    // deadline.
    QVERIFY2(first && second && *first != *second,
             qPrintable("magnet 1 at " + describe(first) + " and then " + describe(second)));
    // Position within 0 to kDefaultLength * 1000.
    QVERIFY2(*first >= 0 && *first <= kDefaultLength * 1000,
             qPrintable("magnet 1 off the rod at " + describe(first)));
}

// Each row holds a 32-bit value that is not the wake-up value; zero is included.
void TestIntegrationLink::wakeFrameWithAnotherValue_leavesTheBoxAsleep_data() {
    QTest::addColumn<qint32>("value");
    QTest::newRow("the letters of the wake-up value's name") << qint32(0x524D4B46);
    QTest::newRow("the right bytes in reverse order") << qint32(0x474F5250);
    QTest::newRow("the last bit wrong") << qint32(0x50524F46);
    QTest::newRow("zero") << qint32(0);
}

// The wrong value goes to the wake-up address through the Client's write.
void TestIntegrationLink::wakeFrameWithAnotherValue_leavesTheBoxAsleep() {
    QFETCH(qint32, value);

    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    Client client;
    QVERIFY2(client.open(emulator), "the emulator's device did not open");

    // A wrong wake-up frame must get no acknowledgement, and the box must stay asleep.
    QVERIFY2(!client.write(proto::WakeAddress, value), "a wrong wake-up frame was acknowledged");
    const auto number = client.read(25);
    QVERIFY2(!number, qPrintable("the box woke up and answered register 25 with " + describe(number)));
    // The box sent nothing at all, not even a refusal.
    QCOMPARE(emulator.countInLog(" TX "), 0);
    // The wrong wake-up frame once (a command is never repeated), the unanswered read twice.
    QCOMPARE(emulator.countInLog("ignored: the box waits for the wake-up frame"), 3);

    // The wrong frame leaves nothing behind: the right one still wakes the box.
    QVERIFY2(client.com.WakeProgrammer(), "the box did not wake to the right frame afterwards");
}

// The Client inside the braces goes out of scope before the restart, so the box is reached
// afterwards through a new link.
void TestIntegrationLink::editWriteAllAndStore_surviveRestartButUnstoredEditIsLost() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    {
        Client client;
        QVERIFY2(client.connect(emulator), "could not wake and unlock the box");
        QVERIFY(client.com.ReadAll());

        QVERIFY(client.write(26, 1250));
        // 1250 is 0x04E2, so the frame carries address 26 and then the value bytes 00 00 04 E2
        // before the 0D terminator.
        QVERIFY2(emulator.waitForLog("RX W 26 00 00 04 E2 0D"), qPrintable(emulator.log()));
        // The line right after the edit frame must be the acknowledgement.
        const QStringList afterEdit = linesAfter(emulator.logLines(), "RX W 26 00 00 04 E2 0D");
        QVERIFY2(!afterEdit.isEmpty() && afterEdit.first().endsWith("TX 06 0D"),
                 qPrintable("the edit was not acknowledged:\n" + afterEdit.join('\n')));

        // The log length before WriteAll, so only the lines it produces are examined.
        const qsizetype before = emulator.logLines().size();
        QVERIFY2(client.com.WriteAll(), "WriteAll was refused");
        // WriteAll sends the 42 registers in ascending order, nothing else.
        QStringList written;
        // section(' ', 2, 3) keeps the third and fourth space-separated fields of a received line,
        // the command letter and address, e.g. "W 26".
        for (const QString& line : emulator.logLines().mid(before))
            if (line.contains(" RX "))
                written << line.section(' ', 2, 3);
        QStringList expected;
        for (int index = 0; index < proto::kRegisterCount; ++index)
            expected << QString("W %1").arg(index);
        // An exact list: any read, retry or reordering in WriteAll would break the match.
        QCOMPARE(written, expected);

        // Store to EEPROM; the edit to register 30 comes after it, so it is not stored.
        QVERIFY2(client.write(proto::StoreEepromAddress, 0), "the EEPROM store was refused");
        QVERIFY2(client.write(30, 4321), "the unstored edit was refused");
    }
    // The emulator process restarts and has to bring back what was stored.
    QVERIFY2(emulator.restart(), qPrintable(emulator.errorString()));

    Client client;
    QVERIFY2(client.connect(emulator), "could not wake the restarted box");
    const auto length = client.read(26);
    // The stored 1250 survived the restart.
    QVERIFY2(length == 1250, qPrintable("stored length came back as " + describe(length)));
    const auto offset = client.read(30);
    // The unstored 4321 was lost; register 30 is back at its default.
    QVERIFY2(offset == kDefaultOffset, qPrintable("unstored offset came back as " + describe(offset)));
}

// The sensor's factory copy is separate from the working registers. Reloading it overwrites the
// working value, and storing it keeps the working value for a later reload.
void TestIntegrationLink::factoryCopy_storedAndReloaded() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    Client client;
    QVERIFY(client.connect(emulator));

    // An edit that the reload must undo: 1500 goes back to the default 1000.
    QVERIFY(client.write(26, 1500));
    QVERIFY2(client.write(proto::ReloadFactoryAddress, proto::kCommandValue),
             "the factory reload was refused");
    auto length = client.read(26);
    QVERIFY2(length == kDefaultLength, qPrintable("after the reload the length is " + describe(length)));

    // 1700 is stored as the factory copy, then overwritten with 1, and the reload must bring back
    // 1700.
    QVERIFY(client.write(26, 1700));
    QVERIFY2(client.write(proto::StoreFactoryAddress, proto::kCommandValue), "the factory store was refused");
    QVERIFY(client.write(26, 1));
    QVERIFY(client.write(proto::ReloadFactoryAddress, proto::kCommandValue));
    length = client.read(26);
    QVERIFY2(length == 1700, qPrintable("after storing and reloading the length is " + describe(length)));
}

// The box is woken and unlocked first, so the later read failure comes from the unplug and not
// from a sleeping box.
void TestIntegrationLink::unplugAndReplug_checkLinkReopensTheSamePath() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    Client client;
    QVERIFY(client.connect(emulator));
    QVERIFY(client.read(25));
    // Saved to show that the reopen after replug uses the same path.
    const std::string device = client.com.DeviceName();

    QVERIFY2(emulator.command("unplug"), qPrintable(emulator.errorString()));
    // CheckLink must fail on a vanished device and leave the link closed.
    QVERIFY2(!client.com.CheckLink(), "CheckLink succeeded with the device unplugged");
    QVERIFY(!client.com.IsOpen());
    QVERIFY(!client.read(25));
    // A repeated CheckLink while unplugged still fails.
    QVERIFY2(!client.com.CheckLink(), "CheckLink succeeded on a second try while unplugged");

    QVERIFY2(emulator.command("replug"), qPrintable(emulator.errorString()));
    // After replug, CheckLink reopens the device without a new OpenDevice.
    QVERIFY2(client.com.CheckLink(), "CheckLink did not re-open the replugged device");
    QCOMPARE(client.com.DeviceName(), device);
    // The box restarted with the adapter and has to be woken again.
    QVERIFY(!client.read(25));
    QVERIFY(client.com.WakeProgrammer());
    QVERIFY(client.unlock());
    const auto number = client.read(25);
    QVERIFY2(number && *number >= 10000000, qPrintable("after replug register 25 read " + describe(number)));
}

// The holder opens the port without waking the box; the second Client is refused both by the probe
// and by the open.
void TestIntegrationLink::portHeldByAnotherOpener_isRefusedUntilReleased() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    Client holder;
    QVERIFY(holder.open(emulator));

    Client other;
    const std::string device = emulator.devicePath().toStdString();
    QVERIFY2(!other.com.ProbeDevice(device), "a port in use was offered");
    QVERIFY2(!other.com.OpenDevice(device, proto::kBaud, proto::kTimeoutMs),
             "a port in use was opened twice");

    // The refused opener must not have disturbed the holder.
    QVERIFY(holder.com.WakeProgrammer());
    // The holder can still wake and read, so the refused open did not disturb its link.
    QVERIFY(holder.read(25));

    // After Close, the same path must probe and open for the other Client.
    holder.com.Close();
    QVERIFY2(other.com.ProbeDevice(device), "the released port is still refused");
    QVERIFY2(other.com.OpenDevice(device, proto::kBaud, proto::kTimeoutMs), "the released port did not open");
    // No wake-up here: the box stays awake after the holder closed, since it was woken above.
    QVERIFY(other.read(25));
}

// One fault on register 26 per row. Columns that do not apply to a row's kind are false.
void TestIntegrationLink::replyFaults_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("isWrite");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<bool>("validAfterRead");  // reads only
    QTest::addColumn<bool>("writeTookEffect"); // writes only
    QTest::addColumn<int>("frames");           // frames to 26 the exchange sent

    // A rejected read leaves the cell as it was; a damaged answer makes it invalid. A
    // rejection is the sensor's answer and stands; a damaged or lost one is asked for again.
    QTest::newRow("nak read") << "nak 26" << false << false << true << false << 1;
    // A short answer costs a retry and leaves the cell invalid.
    QTest::newRow("short read") << "short 26" << false << false << false << false << 2;
    QTest::newRow("garbage read") << "garbage 26" << false << false << false << false << 2;
    // The retry gets a proper answer, so the read succeeds after two frames.
    QTest::newRow("read, one answer lost") << "lose 26" << false << true << true << false << 2;
    // A rejected write changes nothing; a write whose answer got damaged did happen.
    QTest::newRow("nak write") << "nak 26" << true << false << false << false << 1;
    // The write is reported as failed, yet the register did change.
    QTest::newRow("short write") << "short 26" << true << false << false << true << 2;
    QTest::newRow("garbage write") << "garbage 26" << true << false << false << true << 2;
    QTest::newRow("write, one answer lost") << "lose 26" << true << true << false << true << 2;
}

// Wake and unlock run before the fault is set, so only the exchange under test meets it.
void TestIntegrationLink::replyFaults() {
    QFETCH(QString, fault);
    QFETCH(bool, isWrite);
    QFETCH(bool, succeeds);
    QFETCH(bool, validAfterRead);
    QFETCH(bool, writeTookEffect);
    QFETCH(int, frames);

    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    Client client;
    QVERIFY(client.connect(emulator));
    QVERIFY2(emulator.command(fault), qPrintable(emulator.errorString()));
    // Only log lines after this point are searched for retry notes.
    const qsizetype from = emulator.logLines().size();

    if (isWrite) {
        QVERIFY2(client.write(26, 2000) == succeeds, "the write's outcome does not follow its answers");
        QCOMPARE(emulator.countInLog("RX W 26"), frames);
        // The fault is cleared so that the checking read gets a proper answer.
        QVERIFY2(emulator.command("clear 26"), qPrintable(emulator.errorString()));
        const auto length = client.read(26);
        // 2000 if the write reached the register, otherwise the default 1000.
        const std::int32_t expected = writeTookEffect ? 2000 : kDefaultLength;
        QVERIFY2(length == expected,
                 qPrintable(QString("register 26 is %1, expected %2").arg(describe(length)).arg(expected)));
    } else {
        // 777 and valid act as markers, showing whether a read touched the cell.
        RegisterCell cell{777, true};
        QVERIFY2(client.com.ReadRegister(26, cell) == succeeds,
                 "the read's outcome does not follow its answers");
        QCOMPARE(emulator.countInLog("RX R 26"), frames);
        // A successful read puts 1000 into the cell. A failed one leaves 777, even when it clears
        // the valid flag.
        QCOMPARE(cell.value, succeeds ? kDefaultLength : 777);
        QVERIFY2(cell.valid == validAfterRead,
                 qPrintable(QString("valid flag %1 after the read").arg(cell.valid)));
    }
    // The box tells in its log that the second frame was a retry of one it had answered badly.
    const int retryNotes =
        static_cast<int>(emulator.logLines().mid(from).filter(QStringLiteral("-- retry:")).size());
    // Every frame after the first is a retry: one frame gives no note, two frames give one.
    QCOMPARE(retryNotes, frames - 1);
}

// One answer swallowed in the middle of a whole read and a whole write: both still succeed,
// with exactly one frame sent twice, and the log says so.
void TestIntegrationLink::oneLostAnswer_readAllAndWriteAllSucceed() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    Client client;
    QVERIFY(client.connect(emulator));

    QVERIFY2(emulator.command("lose 17"), qPrintable(emulator.errorString()));
    QVERIFY2(client.com.ReadAll(), "a full read failed on one lost answer");
    // Retries() counts over the link's life, so it reads 1 after the read and 2 after the write.
    QCOMPARE(client.com.Retries(), std::uint64_t{1});
    QCOMPARE(emulator.countInLog("RX R 17"), 2);

    QVERIFY2(emulator.command("lose 20"), qPrintable(emulator.errorString()));
    // Set only in the image, not sent; WriteAll carries it, and the final read of 4321 shows that
    // the write survived its retry.
    client.com.ParameterImage[30].value = 4321;
    QVERIFY2(client.com.WriteAll(), "a full write failed on one lost answer");
    QCOMPARE(client.com.Retries(), std::uint64_t{2});
    QCOMPARE(emulator.countInLog("RX W 20"), 2);
    QCOMPARE(emulator.countInLog("-- retry:"), 2);
    QCOMPARE(client.read(30), std::optional<std::int32_t>(4321));
}

// The family fault gives the sensor another identity, and wake and unlock still succeed.
void TestIntegrationLink::otherFamily_failsReadAllAfterEveryRegister() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(startingWith("family 625132000")), qPrintable(emulator.errorString()));
    Client client;
    QVERIFY(client.connect(emulator));
    // ReadAll fails but has still read everything: identity 625132000 is stored and registers up
    // to 41 are filled and valid.
    QVERIFY2(!client.com.ReadAll(), "a sensor of another family was accepted");
    QCOMPARE(client.com.DeviceIdentity.value, 625132000);
    QCOMPARE(client.com.ParameterImage[26].value, kDefaultLength);
    QVERIFY(client.com.ParameterImage[41].valid);
}

void TestIntegrationLink::silentBox_ignoresEvenTheWakeUpFrame() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(startingWith("silent")), qPrintable(emulator.errorString()));
    Client client;
    QVERIFY(client.open(emulator));
    // WakeProgrammer gives up after kWakeAttempts frames with no answer.
    QVERIFY2(!client.com.WakeProgrammer(), "a silent box was woken");
    // The emulator logs a frame once its last byte has crossed the simulated wire.
    QTRY_COMPARE_WITH_TIMEOUT(emulator.countInLog("RX W 64 50 52 4F 47 0D"), proto::kWakeAttempts, 2000);
    QCOMPARE(emulator.countInLog(" TX "), 0);

    // "awake" makes the box answer without a wake-up frame, and a read needs no unlock.
    QVERIFY2(emulator.command("awake"), qPrintable(emulator.errorString()));
    QVERIFY2(client.read(25), "the box stayed quiet after \"awake\"");
}

void TestIntegrationLink::dacCommand_secondAcknowledgementIsTheAnswer() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    Client client;
    QVERIFY(client.connect(emulator));

    // The frame carries channel 2 and value 0x1234 as bytes 00 02 12 34. The box acknowledges
    // twice, and SetDacOutput succeeds only if it hears the second acknowledgement.
    QVERIFY2(client.com.SetDacOutput(2, 0x1234), "the second DAC acknowledgement was not heard");
    const QStringList after = linesAfter(emulator.logLines(), "RX W 72 00 02 12 34 0D");
    QVERIFY2(after.filter(" TX 06 0D").size() == 2,
             qPrintable("after the DAC command:\n" + after.join('\n')));

    // Only channels 1 and 2 exist; the box refuses the rest outright.
    QVERIFY(!client.com.SetDacOutput(3, 0));
    QVERIFY(emulator.log().contains("TX 15 05 0D"));
}

void TestIntegrationLink::busyMachine_everyAcceptedWriteIsHeard() {
    // Without wire time the answer comes 2 ms after the link's 10 ms settle: a settle that
    // ends late must not throw it away.
    EmulatorProcess::Settings settings;
    // No wire delay and the acknowledgement at 12 ms.
    settings.wireDelay = false;
    settings.ackDelayMs = 12;
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(settings), qPrintable(emulator.errorString()));
    Client client;
    QVERIFY2(client.connect(emulator), "could not wake and unlock the box");

    constexpr int kWrites = 500;
    // Acknowledgements already sent for wake-up and unlock, subtracted below.
    const int acknowledgedBefore = emulator.countInLog(" TX 06 0D");
    QStringList refused;
    {
        // CpuLoad keeps the machine busy for the scope of the write loop only.
        klt::test::CpuLoad load;
        for (int i = 0; i < kWrites; ++i)
            if (!client.write(26, 1000 + i))
                refused << QString::number(i);
    }
    // Exactly 500 acknowledgements means each write was sent once; a retried write would add
    // another.
    QCOMPARE(emulator.countInLog(" TX 06 0D") - acknowledgedBefore, kWrites);
    QVERIFY2(refused.isEmpty(),
             qPrintable(QString("%1 of %2 writes the box accepted were reported refused: %3")
                            .arg(refused.size())
                            .arg(kWrites)
                            .arg(refused.join(' '))));
    const auto length = client.read(26);
    // The last write wins: 1000 + 500 - 1 = 1499.
    QVERIFY2(length == 1000 + kWrites - 1, qPrintable("register 26 ended as " + describe(length)));
}

// Both delays fall inside the link's 10 ms settle.
void TestIntegrationLink::boxAnsweringWithin10ms_isNotHeard_data() {
    QTest::addColumn<double>("ackDelayMs");
    QTest::newRow("at once") << 0.0;
    QTest::newRow("after 3 ms") << 3.0;
}

void TestIntegrationLink::boxAnsweringWithin10ms_isNotHeard() {
    QFETCH(double, ackDelayMs);

    EmulatorProcess::Settings settings;
    settings.wireDelay = false;
    settings.ackDelayMs = ackDelayMs;
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(settings), qPrintable(emulator.errorString()));
    // The box is woken by command, since an early acknowledgement of a wake-up frame could go
    // unheard.
    QVERIFY2(emulator.command("awake"), qPrintable(emulator.errorString()));
    Client client;
    QVERIFY2(client.open(emulator), "the emulator's device did not open");
    // The unlock's result is ignored; the log line is awaited instead, because its acknowledgement
    // may come too early to be heard.
    client.unlock();
    QVERIFY2(emulator.waitForLog("security bit set"), qPrintable(emulator.log()));

    // The box is early, but the machine decides when its answer actually reaches the link:
    // on a busy machine one can arrive after the 10 ms, and is then rightly heard. A link that
    // kept what came within the 10 ms would hear every one.
    constexpr int kWrites = 20;
    int refused = 0;
    for (int i = 0; i < kWrites; ++i)
        if (!client.write(26, 1000 + i))
            ++refused;
    // Every acknowledgement that was not heard gets its write sent once more, and that one is
    // answered as early again.
    QCOMPARE(emulator.countInLog(" TX 06 0D"), 1 + kWrites + static_cast<int>(client.com.Retries()));
    QVERIFY2(refused > 0, "every acknowledgement the box sent within 10 ms of its frame was taken");
}

void TestIntegrationLink::lineNoise_isDroppedAndTheNextFrameAnswered() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    Client client;
    QVERIFY(client.connect(emulator));

    // Noise, then the start of a write frame that never ends.
    const std::array<std::uint8_t, 6> noise{0x00, 0xFF, proto::W, 'x', 'y', 'z'};
    QVERIFY(client.com.WriteBytes(noise.data(), static_cast<std::uint32_t>(noise.size())));
    // The line stays quiet for longer than the box waits for the rest of a frame; this is the
    // situation under test, not a wait for an answer, and any longer pause tests the same.
    QThread::msleep(static_cast<unsigned long>(2 * klt::emu::kFrameGapMs));
    // The identity read is the first frame after the noise and must get a proper answer from the
    // family.
    const auto identity = client.read(proto::IdentityAddress);
    QVERIFY2(identity && TAnalogCom::IsFamilyIdentity(*identity),
             qPrintable("after line noise the identity read " + describe(identity)));
    // The stray bytes go at once, the stalled frame when the next byte comes too late for it.
    QVERIFY2(emulator.log().contains("RX ?? 00 FF (not a frame, dropped)") &&
                 emulator.log().contains("RX ?? 57 78 79 7A (not a frame, dropped)"),
             qPrintable(emulator.log()));

    // A frame for an address the box does not know is refused, not ignored.
    RegisterCell cell{5, true};
    QVERIFY(!client.com.ReadRegister(99, cell));
    QVERIFY2(cell.valid && cell.value == 5, "a refused read changed the cell");
    // The emulator survived the noise and the unknown address.
    QVERIFY(emulator.isRunning());
}

void TestIntegrationLink::damagedStateFile_startsWithDefaultsAndKeepsTheFile() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString statePath = folder.filePath("state.txt");
    {
        QFile state(statePath);
        QVERIFY(state.open(QIODevice::WriteOnly));
        // A state file the emulator cannot use, as its message on standard error checks below.
        state.write("klt-sensor-emulator-state 1\neeprom 1 2 3\n");
    }
    EmulatorProcess emulator;
    EmulatorProcess::Settings settings;
    settings.statePath = statePath;
    QVERIFY2(emulator.start(settings), qPrintable(emulator.errorString()));
    QVERIFY2(emulator.standardError().contains("cannot be used"), qPrintable(emulator.standardError()));

    Client client;
    QVERIFY(client.connect(emulator));
    const auto length = client.read(26);
    // With the damaged state the box starts from defaults.
    QVERIFY2(length == kDefaultLength, qPrintable("with a damaged state the length is " + describe(length)));
    // The link is closed before the emulator stops.
    client.com.Close();
    QVERIFY2(emulator.stop(), qPrintable(emulator.errorString()));

    // The damaged file is kept under the ".damaged" suffix with its content.
    QFile kept(statePath + ".damaged");
    QVERIFY2(kept.open(QIODevice::ReadOnly), "the damaged state file was not kept");
    QVERIFY(kept.readAll().contains("eeprom 1 2 3"));
    // A second start with the same settings must give no complaint, so the state file written in
    // place of the damaged one is accepted.
    QVERIFY2(emulator.start(settings), qPrintable(emulator.errorString()));
    QVERIFY2(emulator.standardError().isEmpty(),
             qPrintable("the rewritten state was refused: " + emulator.standardError()));
}

// Each line is a control command that the emulator must refuse.
void TestIntegrationLink::badCommandLines_areAnsweredWithAnError_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("unknown") << "bogus 1";
    QTest::newRow("missing address") << "nak";
    QTest::newRow("address out of range") << "garbage 256";
    QTest::newRow("not a register") << "set 99 1";
    QTest::newRow("not a number") << "set 26 abc";
    QTest::newRow("value too large") << "family 4294967296";
    QTest::newRow("replug while plugged in") << "replug";
}

void TestIntegrationLink::badCommandLines_areAnsweredWithAnError() {
    QFETCH(QString, line);
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    QString answer;
    // command returns false for a refused line and puts the emulator's reply into answer.
    QVERIFY2(!emulator.command(line, &answer), qPrintable("accepted: " + answer));
    QVERIFY2(answer.startsWith("error: "), qPrintable("answered: " + answer));
    // A good command still works afterwards, so one bad line does not break the command channel.
    QVERIFY2(emulator.command("set 26 1234"), "a good command after the bad one was refused");
    Client client;
    QVERIFY(client.open(emulator));
    // After waking, a read needs no unlock, and register 26 must hold the value set by command.
    QVERIFY(client.com.WakeProgrammer());
    const auto length = client.read(26);
    QVERIFY2(length == 1234, qPrintable("register 26 reads " + describe(length)));
}

// The whole class runs without a GUI application object.
QTEST_GUILESS_MAIN(TestIntegrationLink)
#include "tst_integration_link.moc"
