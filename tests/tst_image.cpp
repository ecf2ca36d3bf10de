// The register image and its bulk transfers, against a scripted sensor and in demo mode.

#include "model/FactorySensor.h"
#include "support/LinkRig.h"

#include <QStringList>
#include <QTest>

#include <limits>
#include <string>
#include <vector>

using klt::PortDirectory;
using klt::RegisterCell;
using klt::TAnalogCom;
using klt::VirtualClock;
using klt::test::FakeSerial;
using klt::test::LinkRig;
namespace proto = klt::proto;

namespace {

// Distinct values, negative ones among them, so that a cell read into the wrong place shows.
std::int32_t sampleValue(int index) {
    // Each index gets a different value, because the step is nonzero. Below 20 the values are
    // negative: index 0 gives -2000060, index 20 gives 0 and index 41 gives 2100063. Tests rebuild
    // the expected image cells from this same formula.
    return (index - 20) * 100003;
}

// Loads registers 0 to kRegisterCount-1 of the scripted sensor with sampleValue and sets its
// identity. A later ReadAll can then be checked cell by cell against sampleValue.
void fillSensor(FakeSerial& fake, std::int32_t identity) {
    for (int i = 0; i < proto::kRegisterCount; ++i)
        fake.sensor().setWorkingRegister(i, sampleValue(i));
    fake.sensor().setIdentity(identity);
}

// Both ends are included, so range(0, 41) gives the 42 register addresses and range(0, 17) gives
// 18 addresses, ending with 17. If first is greater than last, the result is empty.
std::vector<std::uint8_t> range(int first, int last) {
    std::vector<std::uint8_t> addresses;
    for (int a = first; a <= last; ++a)
        addresses.push_back(static_cast<std::uint8_t>(a));
    return addresses;
}

// Address sequences are compared as space-separated text, so a failing QCOMPARE prints both orders
// in readable form.
QString listed(const std::vector<std::uint8_t>& addresses) {
    QStringList list;
    for (auto a : addresses)
        list << QString::number(a);
    return list.join(QLatin1Char(' '));
}

// A TAnalogCom that never opened a port: demo mode.
struct DemoRig {
    // The members are constructed in declaration order. The clock, the fake and the port directory
    // must come before com, because com is built from all three.
    VirtualClock clock;
    FakeSerial fake{clock};
    PortDirectory ports;
    // No Reopen is called here, so com never opens the fake port. The demo tests check this
    // through openCount() staying 0.
    TAnalogCom com{clock, fake, ports};
};

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name without the suffix.
// QtTest runs that slot once per row.
class TestImage : public QObject {
    Q_OBJECT

private slots:
    void isFamilyIdentity_data();
    void isFamilyIdentity();

    void readAll_readsEveryRegisterThenIdentityThenExtras();
    void readAll_pausesBeforeRegistersAndIdentityOnly();
    void readAll_identityDecidesTheResult_data();
    void readAll_identityDecidesTheResult();
    void readAll_sensorStopsAnswering_restStaysClearedAndNothingMoreIsSent_data();
    void readAll_sensorStopsAnswering_restStaysClearedAndNothingMoreIsSent();
    void readAll_identityUnanswered_failsBeforeExtras();
    void readAll_refusedExtraKeepsPreviousValue_data();
    void readAll_refusedExtraKeepsPreviousValue();

    void writeAll_sendsRegisters0To41InOrder();
    void writeAll_stopsAtFirstRefusal_data();
    void writeAll_stopsAtFirstRefusal();

    void clearImage_clearsRegistersOnly();

    void demo_writeRegister_data();
    void demo_writeRegister();
    void demo_readRegister_data();
    void demo_readRegister();
    void demo_readAllShowsWhatWasWritten();
    void demo_writeAllSucceeds();
    void demo_opensWithAFactorySensor();
};

// The family range is 625131000 to 625131999, inclusive at both ends. The rows just outside it
// fail. The negated member fails too, so the check does not ignore the sign. The int32 limits fail
// without overflowing.
void TestImage::isFamilyIdentity_data() {
    QTest::addColumn<int>("identity");
    QTest::addColumn<bool>("family");

    QTest::newRow("lowest") << 625131000 << true;
    QTest::newRow("highest") << 625131999 << true;
    QTest::newRow("just below") << 625130999 << false;
    QTest::newRow("just above") << 625132000 << false;
    QTest::newRow("negated family member") << -625131000 << false;
    QTest::newRow("negative near zero") << -999 << false;
    QTest::newRow("zero") << 0 << false;
    QTest::newRow("int32 minimum") << std::numeric_limits<std::int32_t>::min() << false;
    QTest::newRow("int32 maximum") << std::numeric_limits<std::int32_t>::max() << false;
}

void TestImage::isFamilyIdentity() {
    QFETCH(int, identity);
    QFETCH(bool, family);
    QCOMPARE(TAnalogCom::IsFamilyIdentity(identity), family);
}

// The expected exchange order is registers 0 to 41, then the identity at 71, then the extras 75,
// 76, 77 and 79, then MAC high 50 and MAC low 51. That makes 49 read frames and no writes.
void TestImage::readAll_readsEveryRegisterThenIdentityThenExtras() {
    LinkRig rig;
    fillSensor(rig.fake, 625131042);
    auto& sensor = rig.fake.sensor();
    // Pinned measurements stay fixed, so each extra cell can be matched to the address it was read
    // from.
    sensor.pinMeasurement(75, 1001);
    sensor.pinMeasurement(76, 1002);
    sensor.pinMeasurement(77, 240);
    sensor.pinMeasurement(79, -55);
    sensor.setMacHigh(0x00A0B0C0);
    sensor.setMacLow(0x11223344);

    QVERIFY(rig.com.ReadAll());

    for (int i = 0; i < proto::kRegisterCount; ++i) {
        const RegisterCell& cell = rig.com.ParameterImage[i];
        QVERIFY2(cell.valid && cell.value == sampleValue(i),
                 qPrintable(QStringLiteral("cell %1 holds %2 (valid %3), expected %4")
                                .arg(i)
                                .arg(cell.value)
                                .arg(cell.valid)
                                .arg(sampleValue(i))));
    }
    QCOMPARE(rig.com.DeviceIdentity.value, 625131042);
    QVERIFY(rig.com.DeviceIdentity.valid);
    const std::vector<std::pair<int, std::int32_t>> extras{
        {klt::ThresholdPeakCell, 1001}, {klt::ThresholdPwmCell, 1002},  {klt::InputVoltageCell, 240},
        {klt::TemperatureCell, -55},    {klt::MacHighCell, 0x00A0B0C0}, {klt::MacLowCell, 0x11223344}};
    for (const auto& [cell, value] : extras)
        QVERIFY2(
            rig.com.ParameterImage[cell].valid && rig.com.ParameterImage[cell].value == value,
            qPrintable(
                QStringLiteral("extra cell %1 holds %2").arg(cell).arg(rig.com.ParameterImage[cell].value)));

    // 42 register addresses, followed by the identity and the six extras in the order ReadAll
    // sends them.
    auto expected = range(0, 41);
    for (std::uint8_t a : {71, 75, 76, 77, 79, 50, 51})
        expected.push_back(a);
    QCOMPARE(listed(rig.fake.frameAddresses()), listed(expected));
    for (const auto& frame : rig.fake.frames())
        QVERIFY2(frame.isRead(), "ReadAll must only read");
}

void TestImage::readAll_pausesBeforeRegistersAndIdentityOnly() {
    LinkRig rig;
    fillSensor(rig.fake, 625131000);
    QVERIFY(rig.com.ReadAll());

    // Count the 20 ms sleeps between one read frame and the next. Each read ends with one;
    // the bulk pause adds a second before registers 1-41 and the identity, and is the only
    // one before register 0. The extras follow each other with no bulk pause.
    std::vector<int> sleepsBefore;
    int sleeps = 0;
    // A word starting with "R " marks a read frame. rfind(..., 0) == 0 is a prefix test. Sleeps
    // after the last read are never pushed, so they are not counted.
    for (const auto& word : FakeSerial::timeline(rig.clock)) {
        if (word == "sleep 20")
            ++sleeps;
        else if (word.rfind("R ", 0) == 0) {
            sleepsBefore.push_back(sleeps);
            sleeps = 0;
        }
    }
    // Worked expectation, with 49 entries in all. Register 0 gets 1 sleep, the bulk pause only.
    // Registers 1 to 41 and the identity, 42 reads, get 2 each: the previous read's trailing sleep
    // plus the bulk pause. The 6 extras get 1, the trailing sleep alone.
    std::vector<int> expected(1, 1);
    expected.insert(expected.end(), 41 + 1, 2);
    expected.insert(expected.end(), 6, 1);
    QVERIFY2(sleepsBefore == expected, "the 20 ms pause is missing or extra somewhere");
}

// The same bounds as in isFamilyIdentity, with one negative identity whose magnitude lies inside
// the family range.
void TestImage::readAll_identityDecidesTheResult_data() {
    QTest::addColumn<int>("identity");
    QTest::addColumn<bool>("success");

    QTest::newRow("625131000") << 625131000 << true;
    QTest::newRow("625131999") << 625131999 << true;
    QTest::newRow("625130999") << 625130999 << false;
    QTest::newRow("625132000") << 625132000 << false;
    QTest::newRow("negative") << -625131500 << false;
}

void TestImage::readAll_identityDecidesTheResult() {
    QFETCH(int, identity);
    QFETCH(bool, success);

    LinkRig rig;
    fillSensor(rig.fake, identity);
    QCOMPARE(rig.com.ReadAll(), success);

    // A sensor of another family is read in full; only the verdict differs.
    QCOMPARE(rig.com.DeviceIdentity.value, identity);
    QVERIFY(rig.com.DeviceIdentity.valid);
    for (int i = 0; i < proto::kRegisterCount; ++i)
        QVERIFY2(rig.com.ParameterImage[i].valid && rig.com.ParameterImage[i].value == sampleValue(i),
                 qPrintable(QStringLiteral("register %1 not kept").arg(i)));
    // 42 registers plus the identity plus 6 extras. An identity outside the family still leads to
    // the extras being read.
    QCOMPARE(rig.fake.frames().size(), std::size_t{42 + 1 + 6});
}

// A read that gets no answer, or only a bare ACK with no value, is asked for a second time. A NAK
// is final at once.
void TestImage::readAll_sensorStopsAnswering_restStaysClearedAndNothingMoreIsSent_data() {
    QTest::addColumn<int>("rule");
    QTest::addColumn<bool>("askedTwice"); // an answer that went astray is asked for once more
    QTest::newRow("silent from 17") << int(FakeSerial::Rule::Silent) << true;
    QTest::newRow("rejects 17") << int(FakeSerial::Rule::Nak) << false;
    QTest::newRow("bare ACK to 17") << int(FakeSerial::Rule::Ack) << true;
}

void TestImage::readAll_sensorStopsAnswering_restStaysClearedAndNothingMoreIsSent() {
    QFETCH(int, rule);
    QFETCH(bool, askedTwice);

    LinkRig rig;
    fillSensor(rig.fake, 625131001);
    // Register 17 misbehaves, so registers 0 to 16 are read normally before the failure.
    rig.fake.setRule(17, static_cast<FakeSerial::Rule>(rule));
    // What an earlier read left behind: it must not survive.
    for (auto& cell : rig.com.ParameterImage)
        cell = {99, true};
    rig.com.DeviceIdentity = {625131001, true};

    QVERIFY(!rig.com.ReadAll());

    for (int i = 0; i < 17; ++i)
        QVERIFY2(rig.com.ParameterImage[i].valid && rig.com.ParameterImage[i].value == sampleValue(i),
                 qPrintable(QStringLiteral("register %1 before the failure not read").arg(i)));
    // From the failing register to the last one, the cells are zeroed and marked invalid, not left
    // at 99.
    for (int i = 17; i < proto::kRegisterCount; ++i)
        QVERIFY2(!rig.com.ParameterImage[i].valid && rig.com.ParameterImage[i].value == 0,
                 qPrintable(QStringLiteral("cell %1 not zero and invalid").arg(i)));
    // Cells from kRegisterCount up to kImageCells-1, the extras, are not cleared by a failed read
    // and keep 99.
    for (int i = proto::kRegisterCount; i < proto::kImageCells; ++i)
        QVERIFY2(rig.com.ParameterImage[i].valid && rig.com.ParameterImage[i].value == 99,
                 qPrintable(QStringLiteral("extra cell %1 was touched").arg(i)));
    // The identity value is reset to 0 even though its address was never asked.
    QCOMPARE(rig.com.DeviceIdentity.value, 0);
    // range(0, 17) ends with the failing address. Nothing after it is sent, neither the identity
    // nor the extras.
    auto sent = range(0, 17);
    if (askedTwice)
        sent.push_back(17);
    QCOMPARE(listed(rig.fake.frameAddresses()), listed(sent));
}

// The identity is the last frame sent, so a silent identity fails ReadAll before any extra is
// asked for.
void TestImage::readAll_identityUnanswered_failsBeforeExtras() {
    LinkRig rig;
    fillSensor(rig.fake, 625131001);
    rig.fake.setRule(proto::IdentityAddress, FakeSerial::Rule::Silent);

    QVERIFY(!rig.com.ReadAll());
    QVERIFY(!rig.com.DeviceIdentity.valid);
    QCOMPARE(rig.fake.frameAddresses().back(), std::uint8_t{proto::IdentityAddress});
}

void TestImage::readAll_refusedExtraKeepsPreviousValue_data() {
    QTest::addColumn<int>("rule");
    QTest::addColumn<bool>("stillValid");

    QTest::newRow("rejected: kept and valid") << int(FakeSerial::Rule::Nak) << true;
    QTest::newRow("unanswered: kept but invalid") << int(FakeSerial::Rule::Silent) << false;
}

// The first ReadAll stores 235. The second meets the rule and must keep 235. A NAK leaves the cell
// valid, while a lost answer marks it invalid. Either way ReadAll still succeeds.
void TestImage::readAll_refusedExtraKeepsPreviousValue() {
    QFETCH(int, rule);
    QFETCH(bool, stillValid);

    LinkRig rig;
    fillSensor(rig.fake, 625131001);
    rig.fake.sensor().pinMeasurement(proto::TemperatureAddress, 235);
    QVERIFY(rig.com.ReadAll());
    QCOMPARE(rig.com.ParameterImage[klt::TemperatureCell].value, 235);

    rig.fake.sensor().pinMeasurement(proto::TemperatureAddress, 300);
    rig.fake.setRule(proto::TemperatureAddress, static_cast<FakeSerial::Rule>(rule));
    QVERIFY2(rig.com.ReadAll(), "a refused extra must not fail the whole read");
    QCOMPARE(rig.com.ParameterImage[klt::TemperatureCell].value, 235);
    QCOMPARE(rig.com.ParameterImage[klt::TemperatureCell].valid, stillValid);
    // The extras after it are still read.
    QCOMPARE(rig.fake.frameAddresses().back(), std::uint8_t{proto::MacLowAddress});
}

// Every cell starts invalid. Only registers 0 to 41 are written, and each becomes valid once
// acknowledged. No frame goes to any other address, the EEPROM store 68 included, and extra cells
// stay invalid.
void TestImage::writeAll_sendsRegisters0To41InOrder() {
    LinkRig rig;
    for (int i = 0; i < proto::kImageCells; ++i)
        rig.com.ParameterImage[i] = {sampleValue(i), false};
    rig.com.DeviceIdentity = {625131001, true};

    QVERIFY(rig.com.WriteAll());

    QCOMPARE(listed(rig.fake.frameAddresses()), listed(range(0, 41)));
    for (int i = 0; i < proto::kRegisterCount; ++i) {
        QVERIFY2(rig.fake.frames()[i].isWrite() && rig.fake.frames()[i].value() == sampleValue(i),
                 qPrintable(QStringLiteral("frame %1 does not carry the cell's value").arg(i)));
        QVERIFY2(rig.fake.sensor().workingRegister(i) == sampleValue(i), "the sensor did not get the value");
        QVERIFY2(rig.com.ParameterImage[i].valid,
                 qPrintable(QStringLiteral("cell %1 not marked valid").arg(i)));
    }
    for (int i = proto::kRegisterCount; i < proto::kImageCells; ++i)
        QVERIFY2(!rig.com.ParameterImage[i].valid, "an extra cell was written back");
}

void TestImage::writeAll_stopsAtFirstRefusal_data() {
    QTest::addColumn<int>("refused");
    QTest::addColumn<int>("rule");

    QTest::newRow("register 0 rejected") << 0 << int(FakeSerial::Rule::Nak);
    QTest::newRow("register 9 rejected") << 9 << int(FakeSerial::Rule::Nak);
    QTest::newRow("register 9 unanswered") << 9 << int(FakeSerial::Rule::Silent);
    QTest::newRow("register 41 rejected") << 41 << int(FakeSerial::Rule::Nak);
}

void TestImage::writeAll_stopsAtFirstRefusal() {
    QFETCH(int, refused);
    QFETCH(int, rule);

    LinkRig rig;
    for (int i = 0; i < proto::kRegisterCount; ++i)
        rig.com.ParameterImage[i] = {sampleValue(i), false};
    rig.fake.setRule(static_cast<std::uint8_t>(refused), static_cast<FakeSerial::Rule>(rule));

    QVERIFY(!rig.com.WriteAll());
    // The failing address is sent once. A silent one is sent twice, so "register 9 unanswered"
    // expects 0 to 9 followed by 9 again, 11 frames. Cells before it become valid, and it and
    // later cells stay invalid.
    auto sent = range(0, refused);
    // A refusal stands; an acknowledgement that never came is waited for once more.
    if (rule == int(FakeSerial::Rule::Silent))
        sent.push_back(static_cast<std::uint8_t>(refused));
    QCOMPARE(listed(rig.fake.frameAddresses()), listed(sent));
    for (int i = 0; i < proto::kRegisterCount; ++i)
        QVERIFY2(rig.com.ParameterImage[i].valid == (i < refused),
                 qPrintable(QStringLiteral("cell %1 valid flag wrong").arg(i)));
}

// ClearImage works on the local image only: no frame is sent. Register cells become 0 and invalid,
// while extras and DeviceIdentity keep their values.
void TestImage::clearImage_clearsRegistersOnly() {
    LinkRig rig;
    for (auto& cell : rig.com.ParameterImage)
        cell = {-5, true};
    rig.com.DeviceIdentity = {625131001, true};

    rig.com.ClearImage();

    for (int i = 0; i < proto::kImageCells; ++i) {
        const bool isRegister = i < proto::kRegisterCount;
        const RegisterCell& cell = rig.com.ParameterImage[i];
        QVERIFY2(
            cell.value == (isRegister ? 0 : -5) && cell.valid == !isRegister,
            qPrintable(QStringLiteral("cell %1 holds %2 (valid %3)").arg(i).arg(cell.value).arg(cell.valid)));
    }
    QCOMPARE(rig.com.DeviceIdentity.value, 625131001);
    QVERIFY(rig.com.DeviceIdentity.valid);
    QVERIFY(rig.fake.frames().empty());
}

// Only addresses that map to a register cell change the image. MAC high 50, the store 68 and the
// security bit 65 still return true in demo mode but leave every cell as it was.
void TestImage::demo_writeRegister_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("cell"); // the image cell that must change, -1 for none
    QTest::newRow("register 26") << 26 << 26;
    QTest::newRow("register 0") << 0 << 0;
    QTest::newRow("MAC high") << 50 << -1;
    QTest::newRow("store to EEPROM") << 68 << -1;
    QTest::newRow("security bit") << 65 << -1;
}

void TestImage::demo_writeRegister() {
    QFETCH(int, address);
    QFETCH(int, cell);

    DemoRig rig;
    for (auto& c : rig.com.ParameterImage)
        c = {11, false};
    auto before = rig.com.ParameterImage;
    std::int32_t value = 12345;

    QVERIFY(rig.com.WriteRegister(static_cast<std::uint8_t>(address), value));

    if (cell >= 0)
        before[cell] = {12345, true};
    for (int i = 0; i < proto::kImageCells; ++i)
        QVERIFY2(rig.com.ParameterImage[i].value == before[i].value &&
                     rig.com.ParameterImage[i].valid == before[i].valid,
                 qPrintable(QStringLiteral("cell %1 holds %2 (valid %3)")
                                .arg(i)
                                .arg(rig.com.ParameterImage[i].value)
                                .arg(rig.com.ParameterImage[i].valid)));
    // A demo exchange costs exactly one kDemoExchangeMs on the virtual clock, with no pauses
    // around it.
    QCOMPARE(rig.clock.nowMs(), double(proto::kDemoExchangeMs));
    QCOMPARE(rig.fake.openCount(), 0);
}

// Magnet positions come from register 26. With 777 there, magnet 1 gives 777 × 1000 / 2 = 388500
// and magnet 2 gives 777 × 1000 × 3 / 4 = 582750.
void TestImage::demo_readRegister_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("value");

    QTest::newRow("register 26 gives the image's value") << 26 << 777;
    QTest::newRow("magnet 1 rests in the middle of the image's length") << 73 << 388500;
    QTest::newRow("magnet 2 rests three quarters along it") << 74 << 582750;
    QTest::newRow("identity of the family") << 71 << klt::kFactorySensorIdentity;
    QTest::newRow("temperature") << 79 << klt::kFactorySensorTemperature;
    // Address 78 carries no demo value, so the destination keeps -4. It is still marked valid and
    // the call still succeeds.
    QTest::newRow("an address without a value keeps the destination") << 78 << -4;
}

void TestImage::demo_readRegister() {
    QFETCH(int, address);
    QFETCH(int, value);

    DemoRig rig;
    rig.com.ParameterImage[26] = {777, false};
    RegisterCell destination{-4, false};

    QVERIFY(rig.com.ReadRegister(static_cast<std::uint8_t>(address), destination));
    QCOMPARE(destination.value, value);
    QVERIFY(destination.valid);
    QCOMPARE(rig.clock.nowMs(), double(proto::kDemoExchangeMs));
    QCOMPARE(rig.fake.openCount(), 0);
}

void TestImage::demo_readAllShowsWhatWasWritten() {
    DemoRig rig;
    rig.com.ParameterImage[klt::TemperatureCell] = {215, false};
    rig.com.DeviceIdentity = {625131001, false};
    // length is a reference into cell 26, so setting it updates the image before WriteRegister
    // sends it.
    std::int32_t& length = rig.com.ParameterImage[26].value;
    length = 1500;
    QVERIFY(rig.com.WriteRegister(26, length));
    // Events are cleared and the start time noted, so only ReadAll's own time is measured below.
    rig.clock.clearEvents();
    const double start = rig.clock.nowMs();

    QVERIFY(rig.com.ReadAll());

    QCOMPARE(rig.com.ParameterImage[26].value, 1500);
    for (int i = 0; i < proto::kImageCells; ++i)
        QVERIFY2(rig.com.ParameterImage[i].valid, qPrintable(QStringLiteral("cell %1 not valid").arg(i)));
    QCOMPARE(rig.com.ParameterImage[0].value, 0);
    QCOMPARE(rig.com.ParameterImage[klt::TemperatureCell].value, klt::kFactorySensorTemperature);
    QCOMPARE(rig.com.DeviceIdentity.value, klt::kFactorySensorIdentity);
    QVERIFY(rig.com.DeviceIdentity.valid);
    // 43 bulk pauses and 49 exchanges of 50 ms each, nothing else.
    QCOMPARE(rig.clock.nowMs() - start, 43.0 * 20.0 + 49.0 * 50.0);
    QCOMPARE(rig.fake.openCount(), 0);
}

void TestImage::demo_writeAllSucceeds() {
    DemoRig rig;
    for (int i = 0; i < proto::kRegisterCount; ++i)
        rig.com.ParameterImage[i] = {sampleValue(i), false};

    QVERIFY(rig.com.WriteAll());
    for (int i = 0; i < proto::kRegisterCount; ++i)
        QVERIFY2(rig.com.ParameterImage[i].valid && rig.com.ParameterImage[i].value == sampleValue(i),
                 qPrintable(QStringLiteral("cell %1 changed or not valid").arg(i)));
    // 42 writes × 50 ms = 2100 ms. Writing adds no bulk pause.
    QCOMPARE(rig.clock.nowMs(), 42.0 * 50.0);
}

// The macro only generates main(). The slot defined below belongs to the class declared above, so
// it is still run.
QTEST_GUILESS_MAIN(TestImage)
// Demo mode shows a sensor as a new one leaves the factory, the one the emulator starts as,
// and keeps what is written to it until the link is opened again.
void TestImage::demo_opensWithAFactorySensor() {
    DemoRig rig;
    std::int32_t length = 0;
    rig.com.ParameterImage[26].value = length;
    // Register 26 is set to 0 first, so that reading 1000 after Reopen shows the factory image
    // replaced what was written.
    rig.com.WriteRegister(26, length);

    // After Reopen(0) the rig is still in demo mode, and the following ReadAll returns the factory
    // registers.
    rig.com.Reopen(0);
    QVERIFY(rig.com.DemoMode());
    QVERIFY(rig.com.ReadAll());

    const klt::RegisterValues factory = klt::FactorySensorRegisters();
    for (int i = 0; i < proto::kRegisterCount; ++i)
        QVERIFY2(
            rig.com.ParameterImage[i].valid &&
                rig.com.ParameterImage[i].value == factory[static_cast<std::size_t>(i)],
            qPrintable(QStringLiteral("register %1 holds %2").arg(i).arg(rig.com.ParameterImage[i].value)));
    // The factory value of register 26 differs from the 0 written before the reopen.
    QCOMPARE(rig.com.ParameterImage[26].value, 1000);
    QVERIFY(rig.com.ParameterImage[25].value != 0);
    QVERIFY(TAnalogCom::IsFamilyIdentity(rig.com.DeviceIdentity.value));
    QCOMPARE(rig.com.ParameterImage[klt::MacLowCell].value, klt::kFactorySensorMacLow);

    std::int32_t edited = 1500;
    rig.com.ParameterImage[26].value = edited;
    // Written values survive a ReadAll in demo mode. Only a reopen brings back the factory image.
    QVERIFY(rig.com.WriteRegister(26, edited));
    QVERIFY(rig.com.ReadAll());
    QCOMPARE(rig.com.ParameterImage[26].value, 1500);
    QCOMPARE(rig.fake.openCount(), 0);
}

#include "tst_image.moc"
