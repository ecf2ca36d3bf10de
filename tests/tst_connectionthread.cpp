#include "connectionthread/ConnectionThread.h"
#include "support/LinkRig.h"

#include <QTest>

#include <cstdint>
#include <memory>
#include <semaphore>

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
};

QTEST_GUILESS_MAIN(TestConnectionThread)
#include "tst_connectionthread.moc"
