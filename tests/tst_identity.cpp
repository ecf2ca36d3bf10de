// Telling sensors apart, and telling a refusal from an answer that went astray: what the
// command-line tool's checks and messages rest on, against the scripted box.
#include "connection/SensorIdentity.h"
#include "connection/WriteReports.h"
#include "support/LinkRig.h"

#include <QTest>

using klt::SensorIdentity;
using klt::TAnalogCom;
using klt::test::FakeSerial;
using klt::test::LinkRig;

Q_DECLARE_METATYPE(TAnalogCom::Outcome)

namespace {

std::vector<std::uint8_t> addresses(std::initializer_list<int> list) {
    std::vector<std::uint8_t> out;
    for (const int address : list)
        out.push_back(static_cast<std::uint8_t>(address));
    return out;
}

} // namespace

class TestIdentity : public QObject {
    Q_OBJECT

private slots:
    // rule: what the box does with the frames to one address ("" for nothing special).
    void read_fewestExchanges_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("macKnown");
        QTest::addColumn<std::vector<std::uint8_t>>("frames");
        QTest::newRow("all answered") << 0 << "" << true << true << addresses({25, 6, 7, 18, 19, 50, 51});
        // A sensor without a MAC address is still a sensor; a lost answer is no answer.
        QTest::newRow("MAC high part refused")
            << 50 << "nak" << true << false << addresses({25, 6, 7, 18, 19, 50, 51});
        QTest::newRow("MAC answer lost, asked once more")
            << 51 << "silent" << false << false << addresses({25, 6, 7, 18, 19, 50, 51, 51});
        QTest::newRow("factory number lost: nothing else asked")
            << 25 << "silent" << false << false << addresses({25, 25});
        QTest::newRow("DAC register refused") << 18 << "nak" << false << false << addresses({25, 6, 7, 18});
    }
    void read_fewestExchanges() {
        QFETCH(int, address);
        QFETCH(QString, rule);
        QFETCH(bool, read);
        QFETCH(bool, macKnown);
        QFETCH(std::vector<std::uint8_t>, frames);
        LinkRig rig;
        QVERIFY(rig.opened);
        rig.fake.sensor().setWorkingRegister(25, 23110457);
        rig.fake.sensor().setWorkingRegister(6, 12);
        rig.fake.sensor().setWorkingRegister(19, 20000);
        rig.fake.sensor().setMacHigh(0x0050C2);
        rig.fake.sensor().setMacLow(0x7F1234);
        if (rule == QLatin1String("nak"))
            rig.fake.setRule(static_cast<std::uint8_t>(address), FakeSerial::Rule::Nak);
        else if (rule == QLatin1String("silent"))
            rig.fake.setRule(static_cast<std::uint8_t>(address), FakeSerial::Rule::Silent);
        rig.com.ParameterImage[25] = {777, true};

        std::uint8_t unanswered = 0;
        const auto identity = klt::ReadSensorIdentity(rig.com, &unanswered);
        QCOMPARE(rig.fake.frameAddresses(), frames);
        QCOMPARE(identity.has_value(), read);
        // The image is the caller's: the identity is read beside it.
        QCOMPARE(rig.com.ParameterImage[25].value, 777);
        if (!read) {
            QCOMPARE(int(unanswered), address);
            return;
        }
        QCOMPARE(identity->factoryNumber, 23110457);
        QCOMPARE(identity->dac[0], 12);
        QCOMPARE(identity->dac[3], 20000);
        QCOMPARE(identity->macHigh.has_value(), macKnown);
        QCOMPARE(identity->macLow, std::optional<std::int32_t>(0x7F1234));
    }

    // Two sensors with one factory number, as every download so far has made them: the
    // calibration or the MAC address tells them apart, and the text names what differs.
    void difference_namesWhatDiffers() {
        SensorIdentity a;
        a.factoryNumber = 23110457;
        a.dac = {12, 24046, -8, 10750};
        a.macHigh = 5;
        a.macLow = 6;
        QCOMPARE(klt::IdentityDifference(a, a), std::string());

        SensorIdentity b = a.With(7, 20000).With(18, 100);
        b.macLow.reset();
        QVERIFY(!(a == b));
        QCOMPARE(
            klt::IdentityDifference(a, b),
            std::string("DAC 1 maximum (register 7) 24046 -> 20000, DAC 2 minimum (register 18) -8 -> 100, "
                        "MAC address low part 6 -> unknown"));
        // Anything else written leaves the identity as it is.
        QVERIFY(a.With(26, 1200) == a);

        // An image names an identity only when its registers are known.
        klt::ParameterImageCells cells{};
        for (const std::uint8_t reg : SensorIdentity::kRegisters)
            cells[reg] = {static_cast<std::int32_t>(reg) * 10, true};
        QVERIFY(klt::IdentityOfImage(cells).has_value());
        QVERIFY(!klt::IdentityOfImage(cells)->macHigh.has_value());
        cells[19].valid = false;
        QVERIFY(!klt::IdentityOfImage(cells).has_value());
    }

    // Only a whole rejection of the first frame is a refusal. After an answer that went astray
    // the frame may have been taken, even when the second try was refused.
    void writeOutcome_refusedOnlyWhenTheSensorSaidSo_data() {
        QTest::addColumn<int>("address");
        // per frame: 0 acknowledge, 1 refuse, 2 nothing, 3 acknowledge 1200 ms after the frame
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<TAnalogCom::Outcome>("outcome");
        QTest::addColumn<int>("frames");
        QTest::newRow("acknowledged") << 26 << QList<int>{0} << TAnalogCom::Outcome::Answered << 1;
        QTest::newRow("refused") << 26 << QList<int>{1} << TAnalogCom::Outcome::Refused << 1;
        QTest::newRow("lost, then acknowledged")
            << 26 << QList<int>{2, 0} << TAnalogCom::Outcome::Answered << 2;
        QTest::newRow("lost, then refused") << 26 << QList<int>{2, 1} << TAnalogCom::Outcome::Lost << 2;
        QTest::newRow("lost twice") << 26 << QList<int>{2, 2} << TAnalogCom::Outcome::Lost << 2;
        QTest::newRow("store lost, not repeated") << 68 << QList<int>{2} << TAnalogCom::Outcome::Lost << 1;
        QTest::newRow("store refused") << 68 << QList<int>{1} << TAnalogCom::Outcome::Refused << 1;
        // Past the store's 1150 ms the acceptance is no answer: the EEPROM may hold the data.
        QTest::newRow("store acknowledged after 1200 ms")
            << 68 << QList<int>{3} << TAnalogCom::Outcome::Lost << 1;
    }
    void writeOutcome_refusedOnlyWhenTheSensorSaidSo() {
        QFETCH(int, address);
        QFETCH(QList<int>, answers);
        QFETCH(TAnalogCom::Outcome, outcome);
        QFETCH(int, frames);
        LinkRig rig(FakeSerial::Behaviour::Silent);
        QVERIFY(rig.opened);
        for (const int answer : answers)
            rig.fake.queueReply(answer == 0   ? FakeSerial::Reply::ack()
                                : answer == 1 ? FakeSerial::Reply::nak()
                                : answer == 3 ? FakeSerial::Reply::ack(1200)
                                              : FakeSerial::Reply::none());
        std::int32_t value = 0;
        QCOMPARE(rig.com.WriteRegister(static_cast<std::uint8_t>(address), value),
                 outcome == TAnalogCom::Outcome::Answered);
        QCOMPARE(rig.com.LastWriteOutcome(), outcome);
        QCOMPARE(int(rig.fake.frames().size()), frames);
    }

    // The window's German messages come from the same place as the tool's English ones.
    void reports_inBothLanguages() {
        using klt::report::StoreNotDone;
        QVERIFY(
            StoreNotDone(TAnalogCom::Outcome::Lost, 0).starts_with("The sensor did not confirm the store;"));
        QVERIFY(StoreNotDone(TAnalogCom::Outcome::Lost, 1)
                    .starts_with("Der Sensor hat das Speichern nicht bestätigt"));
        QVERIFY(StoreNotDone(TAnalogCom::Outcome::Refused, 0).find("did not store") != std::string::npos);
        QCOMPARE(klt::report::DownloadStopped(0, TAnalogCom::Outcome::Lost, 42, 0),
                 std::string(
                     "Register 0 (Hidden0Reg) is unknown: its answer was lost, so it holds either the file's "
                     "value or its old one; registers 1 to 41 hold their old values. Nothing was stored in "
                     "the EEPROM."));
        QCOMPARE(klt::report::DownloadStopped(41, TAnalogCom::Outcome::Refused, 42, 1),
                 std::string(
                     "Register 0 bis 40 enthalten die Werte der Datei; Register 41 (BalluffMinPeakReg) ist "
                     "unbekannt: Der Sensor hat es abgelehnt und behält wohl seinen alten Wert. Im EEPROM "
                     "wurde nichts gespeichert."));
        QCOMPARE(
            klt::report::EditStopped(addresses({50}), 0, TAnalogCom::Outcome::Lost, 0),
            std::string("The change was not confirmed. Unknown: address 50 (MacHighCell): its answer was "
                        "lost, so it may hold the new value or the old one."));
    }
};

QTEST_GUILESS_MAIN(TestIdentity)
#include "tst_identity.moc"
