/*
 * Drives the connection through a scripted fake serial link and checks what it holds afterwards.
 * Desk turns short step words into calls on the connection or changes to the fake sensor and box,
 * and after each step keeps only that step's frames, as "R n" or "W n", and the reports it
 * produced. The sequence rows check the final state, frames, reports and the factory number in the
 * fake sensor's working register. Other tests cover the no-sensor reasons, a download sent again
 * after a power cycle, a download that stops at a refused write, and the command-line tool's
 * contact.
 */
#include "connection/Connection.h"
#include "link/LinkOwner.h"
#include "link/Protocol.h"
#include "model/RegisterMap.h"
#include "support/Frames.h"
#include "support/LinkRig.h"

#include <QTest>

#include <cstdint>

using klt::Connection;
using klt::test::FakeSerial;
using klt::test::identityFrames;
using klt::test::LinkRig;
using klt::test::readAllFrames;
using klt::test::wakeFrames;
using klt::test::writeAllFrames;
namespace proto = klt::proto;

namespace {

// The Desk constructor writes this into the fake sensor's working register and its EEPROM, so it
// survives the power cycle and plug-in steps.
constexpr std::int32_t kOwn = 23110457;   // the sensor's factory number, also in its EEPROM
// "download other" puts this into the file's factory number register; rows then expect
// LastFactoryNumber and the sensor's working register to hold it.
constexpr std::int32_t kOther = 23119999; // another sensor's, as a file brings it

// Everything the connection reported, as short words.
struct Reports final : klt::ConnectionListener {
    // Each callback appends one word in call order; Desk::run clears the list at the start of
    // every step, so it holds only the last step's reports.
    QStringList seen;
    void SensorLeaving() override { seen << "leaving"; }
    void Searching() override { seen << "searching"; }
    void Connecting() override { seen << "connecting"; }
    void ConnectFailed() override { seen << "connect failed"; }
    void Established() override { seen << "established"; }
    void ImageChanged() override { seen << "image"; }
    // Both directions are recorded, so a row can see pending switched off and then on again within
    // one step.
    void PendingChanged(bool pending) override { seen << (pending ? "pending" : "not pending"); }
    void WarnOfDisconnect() override { seen << "warn"; }
    void WriteRefused() override { seen << "refused"; }
    // The dropped image's factory number tells whose unstored changes were let go, e.g. "dropped
    // 23110457" when the edit was made for kOwn.
    void PendingDropped(const klt::ParameterImageCells& pending) override {
        seen << QStringLiteral("dropped %1").arg(pending[klt::FactoryNumberReg].value);
    }
    // Kept apart: they come after every poll that finds nothing.
    QStringList reasons;
    // Any reason other than BoxSilent and BoxWithoutSensor is recorded as "reason gone".
    void NoSensorBecause(klt::NoSensorReason reason) override {
        reasons << (reason == klt::NoSensorReason::BoxSilent          ? "box silent"
                    : reason == klt::NoSensorReason::BoxWithoutSensor ? "no sensor"
                                                                      : "reason gone");
    }
};

// A silent box: the poll's read and its second try, then the wake-up frames and the
// security bit, each unanswered.
QStringList MissedPollFrames() {
    // The + binds before <<, so the wake-up frames are joined to the two reads first and the
    // security bit write is appended last.
    return QStringList{"R 25", "R 25"} + wakeFrames()
           << QStringLiteral("W %1").arg(proto::SecurityBitAddress);
}

// The connection on the scripted box, driven by steps that read like what happens at the
// desk; each step's frames and reports replace the last one's.
class Desk {
public:
    // The owner gets the rig's link before any step runs. Storing the EEPROM makes power-ups
    // restore kOwn rather than whatever the fake started with.
    Desk() {
        owner.SetLink(&rig.com);
        rig.fake.sensor().setWorkingRegister(klt::FactoryNumberReg, kOwn);
        rig.fake.sensor().storeEeprom();
    }

    // Declared before the connection, as are owner and reports, so all three exist when the
    // connection is built with them.
    LinkRig rig;
    klt::LinkOwner owner;
    Reports reports;
    Connection connection{owner, &reports};
    // Frames of the last step only, each as its direction and address, without the value.
    QStringList frames;

    // False with the reason in why when the step is unknown.
    bool run(const QString& step, QString& why) {
        // The fake's frame count before the step; only frames from here on are gathered, so
        // earlier steps do not show up.
        const std::size_t from = rig.fake.frames().size();
        reports.seen.clear();
        reports.reasons.clear();
        const QStringList words = step.split(QLatin1Char(' '));
        const QString verb = words.value(0);
        // A missing or non-numeric second word gives 0, since QString::toInt returns 0 when it
        // cannot convert.
        const int number = words.value(1).toInt();
        // Fixed steps are matched as a whole; steps that carry a number are matched by their first
        // word.
        if (step == QLatin1String("poll")) {
            connection.Poll();
        } else if (step == QLatin1String("connect")) {
            // Start-up leaves the security bit unknown: the first poll wakes, the second finds.
            connection.Poll();
            connection.Poll();
        } else if (step == QLatin1String("silent")) {
            // Only the behaviour changes; no frame goes out until the next poll.
            rig.fake.setBehaviour(FakeSerial::Behaviour::Silent);
        } else if (step == QLatin1String("power cycle")) {
            // Working registers back from the EEPROM, the box asleep.
            rig.fake.setBehaviour(FakeSerial::Behaviour::Sensor);
            rig.fake.sensor().powerUp();
            rig.fake.box().sleep();
        } else if (step == QLatin1String("unplug")) {
            rig.fake.unplug();
        } else if (step == QLatin1String("plug in")) {
            // Besides plugging in, the sensor powers up from its EEPROM and the box sleeps, as in
            // a power cycle.
            rig.fake.plugIn();
            rig.fake.sensor().powerUp();
            rig.fake.box().sleep();
        } else if (verb == QLatin1String("sensor")) {
            // Another sensor on the box, answering with this number.
            rig.fake.setBehaviour(FakeSerial::Behaviour::Sensor);
            // E.g. "sensor 3333" stores 3333 in the EEPROM as well, so a later power cycle keeps
            // the new number.
            rig.fake.sensor().setWorkingRegister(klt::FactoryNumberReg, number);
            rig.fake.sensor().storeEeprom();
        } else if (step == QLatin1String("recalibrated")) {
            // Another sensor with the same factory number: its own DAC calibration.
            rig.fake.setBehaviour(FakeSerial::Behaviour::Sensor);
            // The DAC 1 minimum goes up by 37 from whatever it holds, and is stored, so the
            // factory number still matches but the calibration does not.
            rig.fake.sensor().setWorkingRegister(klt::Dac1MinReg,
                                                 rig.fake.sensor().workingRegister(klt::Dac1MinReg) + 37);
            rig.fake.sensor().storeEeprom();
        } else if (verb == QLatin1String("refuse")) {
            // The address is cast to a byte; frames to it are answered with a refusal until an
            // "accept" step clears the rule.
            rig.fake.setRule(static_cast<std::uint8_t>(number), FakeSerial::Rule::Nak);
        } else if (verb == QLatin1String("mute")) {
            rig.fake.setRule(static_cast<std::uint8_t>(number), FakeSerial::Rule::Silent);
        } else if (verb == QLatin1String("accept")) {
            rig.fake.clearRule(static_cast<std::uint8_t>(number));
        } else if (verb == QLatin1String("edit")) {
            edit(words.value(1));
        } else if (step == QLatin1String("download other")) {
            // The file starts as a copy of the link's present image, so only the factory number
            // and register 30 differ from what the sensor holds.
            klt::FileRegisters file{};
            for (std::size_t index = 0; index < file.size(); ++index)
                file[index] = rig.com.ParameterImage[index].value;
            file[klt::FactoryNumberReg] = kOther;
            // 777 is checked later in the sensor's working register, to show the file was written
            // again after a power cycle.
            file[30] = 777;
            connection.Download(file);
        } else if (step == QLatin1String("store")) {
            connection.StoreInEeprom();
        } else if (step == QLatin1String("bad entry")) {
            // Sets the missed-poll count directly; a row then checks that four more missed polls
            // bring no warning.
            connection.MutableState().MissedPolls = klt::kBadEntryMissedPolls;
        } else if (step == QLatin1String("update")) {
            // The warning is answered with the outcome of a fresh probe of the sensor.
            connection.WarningAnswered(connection.ProbeSensor());
        } else if (step == QLatin1String("abort")) {
            connection.WarningAnswered(false);
        } else if (step == QLatin1String("another port")) {
            connection.ForgetSensor();
        } else {
            // An unknown step returns before the frames are rebuilt, so frames keep the previous
            // step's list.
            why = QStringLiteral("unknown step \"%1\"").arg(step);
            return false;
        }
        frames.clear();
        for (std::size_t index = from; index < rig.fake.frames().size(); ++index) {
            const FakeSerial::Frame& frame = rig.fake.frames()[index];
            // Only the direction and address are kept; the fake's frame carries more than a row
            // compares.
            frames << QStringLiteral("%1 %2").arg(frame.isWrite() ? "W" : "R").arg(frame.address());
        }
        return true;
    }

private:
    // "4=100,5=200": an edit's writes in that order, stopping at the first refusal, as the
    // pages make them.
    void edit(const QString& writes) {
        // These start as "all written, none written", so if Begin yields nothing no write goes out
        // and EditOutcome gets true and false.
        bool all = true;
        bool any = false;
        if (const auto session = owner.Begin("edit")) {
            for (const QString& write : writes.split(QLatin1Char(','))) {
                const int reg = write.section(QLatin1Char('='), 0, 0).toInt();
                // The session's image cell takes the new value before the write is sent, so it
                // holds the value even when the sensor refuses it.
                klt::RegisterCell& cell = session->ParameterImage[static_cast<std::size_t>(reg)];
                cell.value = write.section(QLatin1Char('='), 1).toInt();
                // A refusal ends the loop, so later writes are never sent. For "4=100,5=200" with
                // 5 refused, register 4 is written, all ends false and any true.
                all = session->WriteRegister(static_cast<std::uint8_t>(reg), cell.value);
                if (!all)
                    break;
                any = true;
            }
        }
        // Reported after the session's scope has closed, with the same pair the page would pass.
        connection.EditOutcome(all, any);
    }
};

} // namespace

class TestConnection : public QObject {
    Q_OBJECT

private slots:
    // Sequences of what happens at the desk, and what the connection holds after them: its
    // state, the frames the last step sent, what it reported meanwhile, and the factory
    // number the sensor's working registers hold at the end.
    void sequence_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<int>("factoryNumber");
        QTest::addColumn<uint>("missedPolls");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<int>("sensorNumber");

        // The reports of a poll that finds a sensor and reads it in full.
        const QStringList found{"connecting", "not pending", "image", "established"};
        // The reports of a poll that loses the sensor or finds none.
        const QStringList lost{"leaving", "searching"};

        // On a fresh desk the first poll only wakes the box: one missed poll and no factory number
        // known yet.
        QTest::newRow("first poll wakes the box")
            << QStringList{"poll"} << false << false << int(klt::kNoSensorKnown) << 1u
            << QStringList{"R 25", "W 64", "W 65"} << lost << kOwn;
        QTest::newRow("found: read in full") << QStringList{"poll", "poll"} << true << false << kOwn << 0u
                                             << (QStringList{"R 25"} + readAllFrames()) << found << kOwn;
        QTest::newRow("connected: the poll only looks")
            << QStringList{"connect", "poll"} << true << false << kOwn << 0u << QStringList{"R 25"}
            << QStringList{} << kOwn;
        QTest::newRow("lost") << QStringList{"connect", "silent", "poll"} << false << false << kOwn << 1u
                              << MissedPollFrames() << lost << kOwn;
        // With register 30 muted, the second poll's full read stops after its first 31 frames plus
        // one more read of 30, and LastFactoryNumber becomes kReadAllFailed.
        QTest::newRow("read breaks off: read again next time")
            << QStringList{"mute 30", "poll", "poll"} << false << false << int(klt::kReadAllFailed) << 0u
            << QStringList{"R 25"} + readAllFrames().mid(0, 31) + QStringList{"R 30"}
            << QStringList{"connecting", "not pending", "connect failed", "searching"} << kOwn;

        QTest::newRow("accepted edit") << QStringList{"connect", "edit 30=4321"} << true << true << kOwn << 0u
                                       << QStringList{"W 30"} << QStringList{"pending"} << kOwn;
        QTest::newRow("store") << QStringList{"connect", "edit 30=4321", "store"} << true << false << kOwn
                               << 0u << (QStringList{"W 68"} + readAllFrames())
                               << QStringList{"not pending", "image"} << kOwn;
        // The power cycle restored the unstored register 30 from the EEPROM; after the identity
        // check the pending image is written back in full and stays pending.
        QTest::newRow("same sensor back: changes written back")
            << QStringList{"connect", "edit 30=4321", "silent", "poll", "power cycle", "poll", "poll"} << true
            << true << kOwn << 0u << (QStringList{"R 25"} + identityFrames() + writeAllFrames())
            << QStringList{"connecting", "pending", "image", "established"} << kOwn;
        // A different number drops the pending changes, reported with kOwn, and the new sensor is
        // read rather than written.
        QTest::newRow("another sensor back: read, pending kept for the user")
            << QStringList{"connect", "edit 30=4321", "silent", "poll", "sensor 3333", "poll", "poll"} << true
            << false << 3333 << 0u << (QStringList{"R 25"} + readAllFrames())
            << QStringList{"connecting", QStringLiteral("dropped %1").arg(kOwn), "not pending", "image",
                           "established"}
            << 3333;
        QTest::newRow("same number, other calibration: nothing written back, pending kept for the user")
            << QStringList{"connect", "edit 30=4321", "silent", "poll", "recalibrated", "poll", "poll"}
            << true << false << kOwn << 0u << (QStringList{"R 25"} + identityFrames() + readAllFrames())
            << QStringList{"connecting", QStringLiteral("dropped %1").arg(kOwn), "not pending", "image",
                           "established"}
            << kOwn;
        QTest::newRow("same number, nothing pending: nothing to write back, nothing read")
            << QStringList{"connect", "silent", "poll", "recalibrated", "poll", "poll"} << true << false
            << kOwn << 0u << QStringList{"R 25"} << QStringList{"connecting", "image", "established"} << kOwn;

        // The fourth missed poll reaches kWarnAtMissedPolls; this row expects that poll to send
        // only the two reads of 25, with no wake-up frames.
        QTest::newRow("fourth missed poll with changes pending warns")
            << QStringList{"connect", "edit 30=4321", "silent", "poll", "poll", "poll", "poll"} << false
            << true << kOwn << klt::kWarnAtMissedPolls << QStringList{"R 25", "R 25"}
            << QStringList{"leaving", "searching", "warn"} << kOwn;
        // While the warning is up, a poll sends no frame and reports nothing.
        QTest::newRow("no poll while the warning is up")
            << QStringList{"connect", "edit 30=4321", "silent", "poll", "poll", "poll", "poll", "poll"}
            << false << true << kOwn << klt::kWarnAtMissedPolls << QStringList{} << QStringList{} << kOwn;
        // After the warning is aborted, the next poll sends the full missed-poll frames again
        // without a second "warn", and the row expects six missed polls.
        QTest::newRow("warning aborted: no second warning")
            << QStringList{"connect", "edit 30=4321", "silent", "poll", "poll",
                           "poll",    "poll",         "abort",  "poll"}
            << false << true << kOwn << 6u << MissedPollFrames() << lost << kOwn;
        QTest::newRow("warning's Update after a replug")
            << QStringList{"connect", "edit 30=4321", "silent",      "poll",  "poll",
                           "poll",    "poll",         "power cycle", "update"}
            << true << true << kOwn << 0u
            << (QStringList{"R 25", "R 25", "W 64", "W 65", "R 25"} + identityFrames() + writeAllFrames())
            << QStringList{"connecting", "pending", "image", "established"} << kOwn;
        // Starting from kBadEntryMissedPolls, four missed polls leave the count there and raise no
        // warning.
        QTest::newRow("bad entry keeps the warning away")
            << QStringList{"connect", "edit 30=4321", "bad entry", "silent", "poll", "poll", "poll", "poll"}
            << false << true << kOwn << klt::kBadEntryMissedPolls << MissedPollFrames() << lost << kOwn;

        // A refused edit leaves the connection unconnected with nothing pending.
        QTest::newRow("refused write")
            << QStringList{"connect", "refuse 30", "edit 30=4321"} << false << false << kOwn << 0u
            << QStringList{"W 30"} << QStringList{"refused", "not pending"} << kOwn;
        QTest::newRow("refused write: the next poll reads afresh")
            << QStringList{"connect", "refuse 30", "edit 30=4321", "accept 30", "poll"} << true << false
            << kOwn << 0u << (QStringList{"R 25"} + readAllFrames()) << found << kOwn;
        QTest::newRow("refused write after an accepted edit: still pending after the re-read")
            << QStringList{"connect", "edit 31=5", "refuse 30", "edit 30=4321", "accept 30", "poll"} << true
            << true << kOwn << 0u << (QStringList{"R 25"} + readAllFrames())
            << QStringList{"connecting", "not pending", "pending", "image", "established"} << kOwn;
        // Register 4 was accepted and 5 refused; after the re-read the accepted part still counts
        // as pending.
        QTest::newRow("partial edit: what the sensor took stays pending")
            << QStringList{"connect", "refuse 5", "edit 4=100,5=200", "accept 5", "poll"} << true << true
            << kOwn << 0u << (QStringList{"R 25"} + readAllFrames())
            << QStringList{"connecting", "not pending", "pending", "image", "established"} << kOwn;

        // The link now talks to another port: nothing known of the sensor before counts there,
        // not even unstored changes made for one with the same number.
        QTest::newRow("another port: the sensor and its changes forgotten")
            << QStringList{"connect", "edit 30=4321", "another port"} << false << false
            << int(klt::kNoSensorKnown) << 0u << QStringList{}
            << QStringList{"leaving", "not pending", "connect failed", "searching"} << kOwn;
        QTest::newRow("another port: whatever answers there is read in full, nothing written")
            << QStringList{"connect", "edit 30=4321", "another port", "poll", "poll"} << true << false << kOwn
            << 0u << (QStringList{"R 25"} + readAllFrames()) << found << kOwn;

        // The download leaves changes pending, and the fake sensor's working register already
        // holds kOther.
        QTest::newRow("download of another sensor's file")
            << QStringList{"connect", "download other"} << true << true << kOther << 0u << writeAllFrames()
            << QStringList{"pending", "image"} << kOther;
        QTest::newRow("download, power cycle: the download is sent again")
            << QStringList{"connect", "download other", "power cycle", "poll", "poll"} << true << true
            << kOther << 0u << (QStringList{"R 25"} + identityFrames() + writeAllFrames())
            << QStringList{"connecting", "pending", "image", "established"} << kOther;
        QTest::newRow("download, unplug, plug in: the download is sent again")
            << QStringList{"connect", "download other", "unplug", "poll", "plug in", "poll", "poll"} << true
            << true << kOther << 0u << (QStringList{"R 25"} + identityFrames() + writeAllFrames())
            << QStringList{"connecting", "pending", "image", "established"} << kOther;
        // Once the download is stored, kOther is the sensor's own number, so a sensor answering
        // with kOwn has the later edit dropped, reported with kOther.
        QTest::newRow("download stored: the old number is another sensor's")
            << QStringList{"connect", "download other",  "store", "edit 30=4321", "silent",
                           "poll",    "sensor 23110457", "poll",  "poll"}
            << true << false << kOwn << 0u << (QStringList{"R 25"} + readAllFrames())
            << QStringList{"connecting", QStringLiteral("dropped %1").arg(kOther), "not pending", "image",
                           "established"}
            << kOwn;
    }

    void sequence() {
        QFETCH(QStringList, steps);
        QFETCH(bool, connected);
        QFETCH(bool, pending);
        QFETCH(int, factoryNumber);
        QFETCH(uint, missedPolls);
        QFETCH(QStringList, frames);
        QFETCH(QStringList, reports);
        QFETCH(int, sensorNumber);

        // A fresh desk for each row, so no fake rule or state carries over between rows.
        Desk desk;
        for (const QString& step : steps) {
            QString why;
            // An unknown step fails the row and names the step.
            QVERIFY2(desk.run(step, why), qPrintable(why));
        }
        // Frames and reports compare the last step alone; the state fields are the connection's
        // after every step.
        const klt::ConnectionState& state = desk.connection.State();
        QCOMPARE(desk.frames, frames);
        QCOMPARE(desk.reports.seen, reports);
        QCOMPARE(state.SensorConnected, connected);
        QCOMPARE(state.ChangesPending, pending);
        QCOMPARE(state.LastFactoryNumber, factoryNumber);
        QCOMPARE(state.MissedPolls, std::uint32_t(missedPolls));
        // Checks the fake sensor itself, not the connection's idea of it.
        QCOMPARE(desk.rig.fake.sensor().workingRegister(klt::FactoryNumberReg), sensorNumber);
    }

    // Why no sensor answers, from the box's reply to the wake-up: reported after each poll
    // that finds nothing once it is known, and taken back when a sensor answers.
    void noSensorReason_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("reasons");
        QTest::newRow("first poll: the box woke, nothing known yet") << QStringList{"poll"} << QStringList{};
        QTest::newRow("nothing on the port") << QStringList{"silent", "poll"} << QStringList{"box silent"};
        QTest::newRow("nothing on the port, every poll")
            << QStringList{"silent", "poll", "poll"} << QStringList{"box silent"};
        QTest::newRow("the box answered the wake-up, the sensor still silent")
            << QStringList{"mute 25", "poll", "poll"} << QStringList{"no sensor"};
        // Once a sensor had been connected, losing it reports no reason on that poll.
        QTest::newRow("sensor lost: its box's earlier answers do not count")
            << QStringList{"connect", "mute 25", "poll"} << QStringList{};
        QTest::newRow("the box goes silent too") << QStringList{"mute 25", "poll", "poll", "silent", "poll"}
                                                 << QStringList{"no sensor", "box silent"};
        QTest::newRow("the sensor answers: the reason goes")
            << QStringList{"mute 25", "poll", "poll", "accept 25", "poll"} << QStringList{"reason gone"};
        QTest::newRow("another port: the reason goes")
            << QStringList{"silent", "poll", "another port"} << QStringList{"reason gone"};
    }

    // Reasons are cleared at every step too, so only the last step's reasons are compared.
    void noSensorReason() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, reasons);
        Desk desk;
        for (const QString& step : steps) {
            QString why;
            QVERIFY2(desk.run(step, why), qPrintable(why));
        }
        QCOMPARE(desk.reports.reasons, reasons);
    }

    // The download sent again after a power cycle carries everything of the file, the
    // factory number included, and the polls after it only look.
    void downloadAfterPowerCycle_sensorHoldsTheFileAgain() {
        Desk desk;
        QString why;
        for (const char* step : {"connect", "download other"})
            QVERIFY2(desk.run(QLatin1String(step), why), qPrintable(why));
        // A whole download leaves nothing to tell, and every cell still counts as answered.
        QVERIFY(!desk.connection.State().LastStoppedWrite);
        for (const klt::RegisterCell& cell : desk.rig.com.ParameterImage)
            QVERIFY(cell.valid);
        for (const char* step : {"power cycle", "poll", "poll"})
            QVERIFY2(desk.run(QLatin1String(step), why), qPrintable(why));
        // The power cycle reloaded the EEPROM, which never held 777, so 777 here shows the
        // download went out again.
        QCOMPARE(desk.rig.fake.sensor().workingRegister(30), 777);
        // The number the sensor had before the download is still remembered while the download is
        // unstored.
        QCOMPARE(desk.connection.FormerFactoryNumber(), kOwn);
        QVERIFY(desk.run(QStringLiteral("poll"), why));
        // With the download written back, the next poll sends only the identity read.
        QCOMPARE(desk.frames, QStringList{"R 25"});
        QVERIFY(desk.run(QStringLiteral("store"), why));
        // Storing clears the former number, and the EEPROM now holds the file's factory number.
        QCOMPARE(desk.connection.FormerFactoryNumber(), klt::kNoSensorKnown);
        QCOMPARE(desk.rig.fake.sensor().state().eeprom[klt::FactoryNumberReg], kOther);
    }

    // A failed download lets the sensor go with a cleared image; the next connection reads
    // it in full whatever number it answers with.
    void downloadFails_nextConnectionReadsInFull() {
        Desk desk;
        QString why;
        QVERIFY(desk.run(QStringLiteral("connect"), why));
        // The refusal is set up before the download, so the download stops at register 30.
        QVERIFY(desk.run(QStringLiteral("refuse 30"), why));
        QVERIFY(desk.run(QStringLiteral("download other"), why));
        const klt::ConnectionState& state = desk.connection.State();
        QVERIFY(!state.SensorConnected);
        QVERIFY(!state.ChangesPending);
        QCOMPARE(state.LastFactoryNumber, klt::kReadAllFailed);
        // The image is cleared after the failed download; register 31 was never sent and reads 0.
        QCOMPARE(desk.rig.com.ParameterImage[31].value, 0);
        // What the message tells: 0 to 29 confirmed, 30 refused, the rest never sent.
        QVERIFY(state.LastStoppedWrite);
        // All kRegisterCount addresses were planned; 30 were confirmed, i.e. registers 0 to 29.
        QCOMPARE(state.LastStoppedWrite->addresses.size(), std::size_t(klt::kRegisterCount));
        QCOMPARE(state.LastStoppedWrite->confirmed, std::size_t(30));
        QCOMPARE(state.LastStoppedWrite->outcome, klt::TAnalogCom::Outcome::Refused);
        QVERIFY(desk.run(QStringLiteral("accept 30"), why));
        QVERIFY(desk.run(QStringLiteral("poll"), why));
        // Once register 30 is accepted again, the next poll reads the sensor in full instead of
        // writing anything back.
        QCOMPARE(desk.frames, QStringList{"R 25"} + readAllFrames());
        QVERIFY(state.SensorConnected);
        // The re-read finds kOther, so the sensor kept the file's factory number from the
        // confirmed part of the download.
        QCOMPARE(state.LastFactoryNumber, kOther);
    }

    // The command-line tool's contact: wake, unlock, test, then the box's pause, so that the
    // next exchange may follow at once.
    void contact_wakesUnlocksAndTests() {
        Desk desk;
        // The box starts asleep, so Contact has to wake it first.
        desk.rig.fake.box().sleep();
        QVERIFY(desk.connection.Contact());
        // Wake-up, unlock and the test read of 25, in that order.
        QCOMPARE(desk.rig.fake.frameAddresses(), (std::vector<std::uint8_t>{64, 65, 25}));
        // The last timed entry is the 20 ms pause after the exchange.
        QCOMPARE(FakeSerial::timeline(desk.rig.clock).back(), std::string("sleep 20"));

        desk.rig.fake.setBehaviour(FakeSerial::Behaviour::Silent);
        // With the box silent, Contact fails and counts one missed poll.
        QVERIFY(!desk.connection.Contact());
        QCOMPARE(desk.connection.State().MissedPolls, 1u);
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
