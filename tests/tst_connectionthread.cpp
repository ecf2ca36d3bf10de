#include "connectionthread/ConnectionThread.h"
#include "model/RegisterMap.h"
#include "support/LinkRig.h"

#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <semaphore>
#include <thread>

using klt::Connection;
using klt::ConnectionThread;
using klt::test::FakeSerial;
using klt::test::LinkRig;

namespace {

struct Reports final : klt::ConnectionListener {
    QStringList seen;
    void SensorLeaving() override {}
    void Searching() override {}
    void Connecting() override {}
    void ConnectFailed() override {}
    void Established() override {}
    void ImageChanged() override {}
    void PendingChanged(bool pending) override { seen << (pending ? "pending" : "not pending"); }
    void WarnOfDisconnect() override {}
    void WriteRefused() override { seen << "refused"; }
    void PendingDropped(const klt::ParameterImageCells&) override {}
    void NoSensorBecause(klt::NoSensorReason) override {}
};

// "W 4 W 5": the write frames the sensor saw, in order.
QStringList Writes(const FakeSerial& fake) {
    QStringList out;
    for (const FakeSerial::Frame& frame : fake.frames())
        if (frame.isWrite())
            out << QStringLiteral("W %1").arg(frame.address());
    return out;
}

// A link of the connection's own on the rig's port.
std::unique_ptr<klt::TAnalogCom> OwnLink(LinkRig& rig) {
    rig.com.Close();
    auto com = std::make_unique<klt::TAnalogCom>(rig.clock, rig.fake, rig.ports);
    com->OpenDevice(FakeSerial::kDevice, klt::proto::kBaud, klt::proto::kTimeoutMs);
    rig.fake.clearLogs();
    return com;
}

// Stands for a Cancel button.
class CancelButton final : public QObject {
    Q_OBJECT
signals:
    void clicked();
};

} // namespace

class TestConnectionThread : public QObject {
    Q_OBJECT

private slots:
    // Keys come faster than the writes: the edit that runs when the next one of the same field
    // is posted stops after the register it is writing, and the newer one writes the whole
    // field. An edit of another field is never cut. The sensor ends with the latest values.
    void newerEdit_cutsTheRunningOneOfTheSameField_data() {
        QTest::addColumn<QList<int>>("secondRegisters");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QStringList>("reports");
        QTest::newRow("same field") << QList<int>{4, 5} << QStringList{"W 4", "W 4", "W 5"}
                                    << QStringList{"pending"};
        QTest::newRow("another field")
            << QList<int>{6, 7} << QStringList{"W 4", "W 5", "W 6", "W 7"} << QStringList{"pending"};
    }
    void newerEdit_cutsTheRunningOneOfTheSameField() {
        QFETCH(QList<int>, secondRegisters);
        QFETCH(QStringList, writes);

        LinkRig rig;
        // The connection gets a link of its own on the rig's port.
        rig.com.Close();
        auto com = std::make_unique<klt::TAnalogCom>(rig.clock, rig.fake, rig.ports);
        QVERIFY(com->OpenDevice(FakeSerial::kDevice, klt::proto::kBaud, klt::proto::kTimeoutMs));
        rig.fake.clearLogs();
        ConnectionThread connection(ConnectionThread::Mode::OwnThread);
        Reports heard;
        connection.SetListener(&heard);
        connection.SetLink(std::move(com));

        // The first edit holds still once it has begun, until the second one is posted.
        std::binary_semaphore begun{0};
        std::binary_semaphore goOn{0};
        const auto post = [&connection](const std::vector<int>& registers, std::int32_t value,
                                        Connection::ImageChange before = {}) {
            std::string key = "edit";
            for (int reg : registers)
                key += ' ' + std::to_string(reg);
            connection.Post(
                "edit",
                [registers, value, before](Connection& c) {
                    c.WriteEdit(
                        "edit",
                        [registers, value, before](klt::ParameterImageCells& cells) {
                            if (before)
                                before(cells);
                            for (int reg : registers)
                                cells[static_cast<std::size_t>(reg)].value = value + reg;
                        },
                        registers);
                },
                {}, key);
        };
        post({4, 5}, 100, [&](klt::ParameterImageCells&) {
            begun.release();
            goOn.acquire();
        });
        begun.acquire();
        post({secondRegisters.begin(), secondRegisters.end()}, 300);
        goOn.release();
        QTRY_VERIFY_WITH_TIMEOUT(connection.Idle(), 10000);

        QCOMPARE(Writes(rig.fake), writes);
        // A cut edit is no refusal: nothing to tell, and what the sensor took is pending.
        QVERIFY2(!heard.seen.contains(QStringLiteral("refused")), qPrintable(heard.seen.join(", ")));
        QCOMPARE(heard.seen.last(), QStringLiteral("pending"));
        QVERIFY(connection.State().ChangesPending);
        // The sensor holds what the window's image says it holds, in every register written.
        for (int reg : QList<int>{4, 5} + secondRegisters)
            QCOMPARE(connection.Image()[static_cast<std::size_t>(reg)].value,
                     rig.fake.sensor().workingRegister(static_cast<std::uint8_t>(reg)));
        for (int reg : secondRegisters)
            QCOMPARE(rig.fake.sensor().workingRegister(static_cast<std::uint8_t>(reg)), 300 + reg);
        connection.SetLink(nullptr);
    }

    // What the work found out comes back as its value; a wait the user gives up returns
    // nothing at once, and the work, still running, writes into what it owns.
    void runAndWait_givesTheWorksValueOrNothingWhenGivenUp() {
        LinkRig rig;
        ConnectionThread connection(ConnectionThread::Mode::OwnThread);
        connection.SetLink(OwnLink(rig));

        const std::optional<std::int32_t> number =
            connection.RunAndWait("read", [](Connection& c) -> std::int32_t {
                klt::RegisterCell cell;
                const auto session = c.Link().Begin("read");
                return session && session->ReadRegister(klt::FactoryNumberReg, cell) ? cell.value : -1;
            });
        QCOMPARE(number,
                 std::optional<std::int32_t>(rig.fake.sensor().workingRegister(klt::FactoryNumberReg)));

        CancelButton cancel;
        std::binary_semaphore goOn{0};
        std::atomic<bool> over{false};
        QTimer::singleShot(20, &cancel, &CancelButton::clicked);
        const std::optional<std::vector<int>> given = connection.RunAndWait(
            "slow",
            [&goOn, &over](Connection&) {
                goOn.acquire();
                std::vector<int> result(1000, 7);
                over = true;
                return result;
            },
            &cancel);
        QVERIFY(!given);
        QVERIFY(!over);
        goOn.release();
        QTRY_VERIFY_WITH_TIMEOUT(connection.Idle(), 10000);
        QVERIFY(over);
        connection.SetLink(nullptr);
    }

    // Handing the link over waits for the request that holds it and nothing else: what the
    // window queued meanwhile (the request's done, the next request) runs afterwards, from the
    // window's own loop, never from inside the hand-over.
    void setLink_waitsForTheRunningWorkWithoutRunningQueuedWork() {
        LinkRig rig;
        ConnectionThread connection(ConnectionThread::Mode::OwnThread);
        connection.SetLink(OwnLink(rig));

        std::binary_semaphore begun{0};
        std::binary_semaphore goOn{0};
        std::atomic<bool> firstOver{false};
        std::atomic<bool> secondRan{false};
        bool firstDone = false;
        connection.Post(
            "first",
            [&](Connection&) {
                begun.release();
                goOn.acquire();
                firstOver = true;
            },
            [&firstDone] { firstDone = true; });
        connection.Post("second", [&secondRan](Connection&) { secondRan = true; });
        begun.acquire();
        std::thread release([&goOn] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            goOn.release();
        });
        connection.SetLink(nullptr);
        release.join();
        QVERIFY(firstOver);
        QVERIFY2(!firstDone, "the hand-over ran the request's done");
        QVERIFY2(!secondRan, "the hand-over started the next request");
        QVERIFY(!connection.Port());
        QTRY_VERIFY_WITH_TIMEOUT(connection.Idle(), 10000);
        QVERIFY(firstDone);
        QVERIFY(secondRan);
    }

    // The window learns the port from the connection, and the link keeps the device it was
    // given: the port dialog may rewrite the directory while polls re-open the port.
    void port_comesFromTheConnectionAndTheLinkKeepsItsDevice() {
        LinkRig rig;
        ConnectionThread connection(ConnectionThread::Mode::OwnThread);
        auto com = OwnLink(rig);
        const std::uint8_t number = com->PortNumber();
        QVERIFY(number != 0);
        connection.SetLink(std::move(com));
        QVERIFY(connection.Port());
        QCOMPARE(connection.Port()->number, number);
        QCOMPARE(connection.Port()->device, std::string(FakeSerial::kDevice));

        rig.ports.clear();
        QCOMPARE(rig.ports.numberFor("/dev/another"), number);
        const std::optional<bool> reopened = connection.RunAndWait("reopen", [number](Connection& c) {
            const auto session = c.Link().Begin("reopen");
            session->Close();
            return session->Reopen(number) && session->DeviceName() == FakeSerial::kDevice;
        });
        QCOMPARE(reopened, std::optional<bool>(true));
        QCOMPARE(connection.Port()->device, std::string(FakeSerial::kDevice));
        connection.SetLink(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestConnectionThread)
#include "tst_connectionthread.moc"
