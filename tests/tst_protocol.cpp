// The programmer-box exchanges: reply rules, time-outs, the timing around each exchange,
// waking the box, recovering a lost port, the DAC command and line-error reports.

#include "support/LinkRig.h"

#include <QByteArray>
#include <QStringList>
#include <QTest>

#include <limits>
#include <string>
#include <vector>

using klt::PortDirectory;
using klt::RegisterCell;
using klt::TAnalogCom;
using klt::TSerialCom;
using klt::VirtualClock;
using klt::test::FakeSerial;
using klt::test::LinkRig;
namespace proto = klt::proto;

namespace {

// Copies the bytes of a QByteArray into the fake port's byte type, so that the hex literals in the
// data tables can serve both as scripted replies and as expected frames.
FakeSerial::Bytes bytesOf(const QByteArray& data) {
    return FakeSerial::Bytes(data.begin(), data.end());
}

// Joins with '|' so that a whole sequence of events compares as one string, and a failed
// comparison prints the whole sequence.
QString joined(const std::vector<std::string>& words) {
    QStringList list;
    for (const std::string& word : words)
        list << QString::fromStdString(word);
    return list.join(QLatin1Char('|'));
}

// Renders the clock's recorded events as one string such as "purge|raise|W 3|busy 10|normal|sleep
// 20". The tests compare it whole, match its start or search it for a single event.
QString timelineOf(const VirtualClock& clock) {
    return joined(FakeSerial::timeline(clock));
}

} // namespace

// QtTest runs each private slot as a test. A slot whose name ends in _data fills the table of rows
// for the slot of the same name without it, and that slot reads each row's columns with QFETCH.
class TestProtocol : public QObject {
    Q_OBJECT

private slots:
    void writeRegister_acceptsOnlyAckCr_data();
    void writeRegister_acceptsOnlyAckCr();
    void writeAcknowledge_discardsOnlyWhatCameInTheFirst10ms_data();
    void writeAcknowledge_discardsOnlyWhatCameInTheFirst10ms();
    void writeAcknowledge_settleCountsFromTheFramesLastByte_data();
    void writeAcknowledge_settleCountsFromTheFramesLastByte();
    void writeAcknowledge_endsAtACompleteAnswerThenKeepsAGap_data();
    void writeAcknowledge_endsAtACompleteAnswerThenKeepsAGap();
    void writeRegister_storeCommandsWaitLongThenBackTo100_data();
    void writeRegister_storeCommandsWaitLongThenBackTo100();

    void readRegister_replyRules_data();
    void readRegister_replyRules();
    void readRegister_timelineIsTheSameWhateverTheReply_data();
    void readRegister_timelineIsTheSameWhateverTheReply();
    void readRegister_trailingBytesDoNotLeadTheNextReply();
    void readRegister_withWireTime_includesTheBytesOnTheLine();
    void settleAndPurge_waitsOnlyWhatIsLeftOfTheSettle_data();
    void settleAndPurge_waitsOnlyWhatIsLeftOfTheSettle();

    void wakeProgrammer_silentBox_thirtyFramesThenGivesUp();
    void wakeProgrammer_acceptedOnTry_data();
    void wakeProgrammer_acceptedOnTry();
    void wakeProgrammer_noPortOpen_onlyTheRtsWait();
    void wakeProgrammer_sleepingBox_answersAfterwards();
    void writeRegister_beforeSecurityBit_isRefusedByTheBox();

    void checkLink_demoMode_isTrueWithoutPort();
    void checkLink_workingPort_staysOpen_data();
    void checkLink_workingPort_staysOpen();
    void checkLink_unpluggedAndBack_reopensSamePort();
    void checkLink_stillUnplugged_failsUntilDeviceReturns();

    void setDacOutput_packsChannelAndCode_data();
    void setDacOutput_packsChannelAndCode();
    void setDacOutput_resultIsTheSecondAcknowledgement_data();
    void setDacOutput_resultIsTheSecondAcknowledgement();
    void setDacOutput_demoMode_false();

    void failedRead_reportsLineErrors_data();
    void failedRead_reportsLineErrors();

    void lostAnswer_askedOnceMore_data();
    void lostAnswer_askedOnceMore();
    void lostWriteAnswer_twoWholeExchanges();
    void unpluggedPort_isNotAskedAgain();
    void lateAnswerOfAnEarlierFrame_isNotTakenForTheNext_data();
    void lateAnswerOfAnEarlierFrame_isNotTakenForTheNext();
};

// Only the exact two bytes ACK CR accept a write. The exact three-byte form starting with NAK and
// ending in CR is a rejection; it stands and goes out only once. Every other reply, whatever its
// first byte or length, counts as lost, so the frame goes out a second time.
void TestProtocol::writeRegister_acceptsOnlyAckCr_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("frames"); // anything but an acceptance or a rejection is asked again

    QTest::newRow("ACK CR") << QByteArray::fromHex("060d") << true << 1;
    QTest::newRow("NAK with code and closing byte") << QByteArray::fromHex("15070d") << false << 1;
    // ACK CR followed by a third byte is neither form: a correct start does not make a reply an
    // acceptance.
    QTest::newRow("three bytes starting with ACK") << QByteArray::fromHex("060d0d") << false << 2;
    QTest::newRow("two bytes starting with NAK") << QByteArray::fromHex("150d") << false << 2;
    QTest::newRow("ACK without CR") << QByteArray::fromHex("0600") << false << 2;
    QTest::newRow("lone ACK") << QByteArray::fromHex("06") << false << 2;
    QTest::newRow("nothing") << QByteArray() << false << 2;
}

// A Silent fake answers a frame only with what the test queued for it. Each row queues at most one
// reply, so the second try of a re-asked row hears nothing and the write fails.
void TestProtocol::writeRegister_acceptsOnlyAckCr() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    QFETCH(int, frames);

    LinkRig rig(FakeSerial::Behaviour::Silent);
    QVERIFY(rig.opened);
    if (!reply.isEmpty())
        rig.fake.replyToWrite(5, FakeSerial::Reply::raw(bytesOf(reply)));
    RegisterCell& cell = rig.com.ParameterImage[5];
    // The cell starts invalid with a negative value. The write must set the flag only on
    // acceptance and must not touch the value.
    cell = {-123456, false};

    QCOMPARE(rig.com.WriteRegister(5, cell.value), accepted);
    QVERIFY2(cell.valid == accepted, "the cell's flag must follow the acceptance");
    QVERIFY2(cell.value == -123456, "a write must not change the value the caller put in the cell");

    QCOMPARE(rig.fake.frames().size(), std::size_t(frames));
    // The value -123456 in two's complement is 0xFFFE1DC0, sent most significant byte first
    // between 'W' (0x57) with the address and the closing CR.
    const FakeSerial::Bytes expected{0x57, 0x05, 0xFF, 0xFE, 0x1D, 0xC0, 0x0D};
    // A second try must carry exactly the same bytes as the first.
    for (const auto& frame : rig.fake.frames())
        QVERIFY2(frame.bytes == expected, "write frame is W, address, value MSB first, CR");
}

// The times count from the frame. The 10 ms settle drops whatever arrived before its mark and
// keeps what came after it, even when the busy wait itself ends later. For example, a lone 0x15 at
// 12 ms is kept and leads the reply, so ACK CR no longer stands alone and the write is not
// accepted.
void TestProtocol::writeAcknowledge_discardsOnlyWhatCameInTheFirst10ms_data() {
    QTest::addColumn<double>("noiseAtMs");    // < 0: no noise
    QTest::addColumn<double>("ackAtMs");      // < 0: no acknowledgement
    QTest::addColumn<double>("stallAfterMs"); // < 0: the settle keeps the processor
    QTest::addColumn<double>("stallForMs");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("ACK after the settle") << -1.0 << 15.0 << -1.0 << 0.0 << true;
    QTest::newRow("ACK within the settle is thrown away") << -1.0 << 5.0 << -1.0 << 0.0 << false;
    QTest::newRow("noise within the settle, then ACK") << 3.0 << 15.0 << -1.0 << 0.0 << true;
    QTest::newRow("noise after the settle spoils the ACK") << 12.0 << 15.0 << -1.0 << 0.0 << false;
    // The busy wait loses the processor just before its end and gets it back at 39 ms.
    QTest::newRow("ACK at 15 ms, settle over at 39 ms") << -1.0 << 15.0 << 9.0 << 30.0 << true;
    // The wait stalls from 5 ms to 55 ms. The noise at 3 ms is inside the first 10 ms and is
    // dropped. The ACK at 11 ms is past them and is kept, although it came while the wait was
    // still running.
    QTest::newRow("ACK at 11 ms, settle over at 55 ms") << 3.0 << 11.0 << 5.0 << 50.0 << true;
    // The wait runs to 39 ms, but the ACK at 5 ms is still inside the first 10 ms and is thrown
    // away. The cut-off is the 10 ms mark, not the moment the wait ends.
    QTest::newRow("ACK within the 10 ms of a late settle") << -1.0 << 5.0 << 9.0 << 30.0 << false;
}

void TestProtocol::writeAcknowledge_discardsOnlyWhatCameInTheFirst10ms() {
    QFETCH(double, noiseAtMs);
    QFETCH(double, ackAtMs);
    QFETCH(double, stallAfterMs);
    QFETCH(double, stallForMs);
    QFETCH(bool, accepted);

    LinkRig rig(FakeSerial::Behaviour::Silent);
    FakeSerial::Reply reply;
    if (noiseAtMs >= 0)
        reply.chunks.push_back({noiseAtMs, {0x15}});
    if (ackAtMs >= 0)
        reply.chunks.push_back({ackAtMs, {proto::ACK, proto::CR}});
    rig.fake.replyToWrite(3, reply);
    // The stall falls on the next busy wait, which is the settle that follows this write's frame.
    if (stallAfterMs >= 0)
        rig.clock.stallNextBusyWait(stallAfterMs, stallForMs);

    std::int32_t value = 42;
    QCOMPARE(rig.com.WriteRegister(3, value), accepted);
    // Whatever the row, the settle must be the first thing after the frame. Nothing may come
    // between the frame and the 10 ms wait.
    QVERIFY2(timelineOf(rig.clock).startsWith(QStringLiteral("purge|raise|W 3|busy 10|")),
             qPrintable("the frame is not followed by the 10 ms settle: " + timelineOf(rig.clock)));
}

// The held-off rows tell apart a settle counted from the frame's last byte and one counted from
// when the program got the processor back. With a 20 ms hold-off and an ACK at 12 ms, counting
// from the hold-off would put the ACK inside the settle and drop it; the row expects it accepted.
// An ACK at 8 ms is inside the 10 ms from the last byte and is dropped either way.
void TestProtocol::writeAcknowledge_settleCountsFromTheFramesLastByte_data() {
    QTest::addColumn<bool>("wireTime");      // off: a port that passes frames on at once
    QTest::addColumn<bool>("writtenBefore"); // a write on the port went before, not held off
    QTest::addColumn<double>("heldOffMs");   // the program is held off this long after the drain
    QTest::addColumn<double>("ackAtMs");     // counted from the frame's last byte
    QTest::addColumn<bool>("accepted");

    QTest::newRow("no wire time, ACK at 12 ms") << false << false << 0.0 << 12.0 << true;
    QTest::newRow("no wire time, held off 5 ms, ACK at 12 ms") << false << false << 5.0 << 12.0 << true;
    QTest::newRow("no wire time, held off 5 ms, ACK at 8 ms") << false << false << 5.0 << 8.0 << false;
    QTest::newRow("no wire time, held off 20 ms after a quick write, ACK at 12 ms")
        << false << true << 20.0 << 12.0 << true;
    QTest::newRow("wire time, ACK at 5 ms") << true << false << 0.0 << 5.0 << false;
    QTest::newRow("wire time, ACK at 15 ms") << true << false << 0.0 << 15.0 << true;
    QTest::newRow("wire time, held off 20 ms, ACK at 15 ms") << true << true << 20.0 << 15.0 << true;
}

void TestProtocol::writeAcknowledge_settleCountsFromTheFramesLastByte() {
    QFETCH(bool, wireTime);
    QFETCH(bool, writtenBefore);
    QFETCH(double, heldOffMs);
    QFETCH(double, ackAtMs);
    QFETCH(bool, accepted);

    // Wire time is switched before any write, so every frame in the row takes its time on the line
    // alike.
    LinkRig rig(FakeSerial::Behaviour::Silent);
    rig.fake.setWireTime(wireTime);
    // The earlier write is acknowledged before the hold-off is armed, so the hold-off falls only
    // on the drain of the register 3 frame.
    if (writtenBefore) {
        rig.fake.replyToWrite(2, FakeSerial::Reply::ack());
        QVERIFY(rig.com.WriteRegister(2, rig.com.ParameterImage[2].value));
    }
    rig.fake.replyToWrite(3, FakeSerial::Reply::ack(ackAtMs));
    rig.fake.holdOffAfterNextDrain(heldOffMs);

    std::int32_t value = 42;
    QCOMPARE(rig.com.WriteRegister(3, value), accepted);
}

// A write's listening ends as soon as a complete acceptance or rejection has arrived, followed by
// the quiet gap. Otherwise it ends when the settle plus the time-out has run out. For example, an
// ACK at 15 ms and its CR at 70 ms end the exchange at 70 ms plus the gap. A lone NAK CR never
// completes the three-byte rejection, so it runs to the time-out. A byte at 25 ms, inside the gap
// after an acceptance at 15 ms, spoils the acceptance and the write goes out again.
void TestProtocol::writeAcknowledge_endsAtACompleteAnswerThenKeepsAGap_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<double>("firstAtMs");
    QTest::addColumn<QByteArray>("second"); // empty: nothing more comes
    QTest::addColumn<double>("secondAtMs");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("endMs"); // when the write returns, counted from its frame
    QTest::addColumn<bool>("gap");     // whether it ended with the quiet gap
    QTest::addColumn<bool>("retried"); // no acceptance or rejection: the frame goes out again

    const QByteArray none;
    // With the 10 ms settle and the 100 ms time-out the timelines show, this is 110 ms. A CR at
    // 111 ms therefore misses it.
    const double timedOut = proto::kSettleMs + proto::kTimeoutMs;
    const double gap = proto::kAfterAnswerGapMs;
    QTest::newRow("acceptance") << QByteArray::fromHex("060d") << 15.0 << none << 0.0 << true << 15 + gap
                                << true << false;
    QTest::newRow("acceptance, seen at its second byte")
        << QByteArray::fromHex("06") << 15.0 << QByteArray::fromHex("0d") << 70.0 << true << 70 + gap << true
        << false;
    QTest::newRow("rejection, seen at its third byte")
        << QByteArray::fromHex("1507") << 15.0 << QByteArray::fromHex("0d") << 50.0 << false << 50 + gap
        << true << false;
    QTest::newRow("acceptance and a stray byte in the gap")
        << QByteArray::fromHex("060d") << 15.0 << QByteArray::fromHex("55") << 25.0 << false << 15 + gap
        << true << true;
    QTest::newRow("three bytes of something else")
        << QByteArray::fromHex("06000d") << 15.0 << none << 0.0 << false << 15 + gap << true << true;
    QTest::newRow("partial acknowledgement at the time-out")
        << QByteArray::fromHex("06") << 15.0 << none << 0.0 << false << timedOut << false << true;
    QTest::newRow("rejection cut short at the time-out")
        << QByteArray::fromHex("150d") << 15.0 << none << 0.0 << false << timedOut << false << true;
    QTest::newRow("acceptance completed too late")
        << QByteArray::fromHex("06") << 15.0 << QByteArray::fromHex("0d") << 111.0 << false << timedOut
        << false << true;
    QTest::newRow("nothing") << none << 0.0 << none << 0.0 << false << timedOut << false << true;
}

void TestProtocol::writeAcknowledge_endsAtACompleteAnswerThenKeepsAGap() {
    QFETCH(QByteArray, first);
    QFETCH(double, firstAtMs);
    QFETCH(QByteArray, second);
    QFETCH(double, secondAtMs);
    QFETCH(bool, accepted);
    QFETCH(double, endMs);
    QFETCH(bool, gap);
    QFETCH(bool, retried);

    LinkRig rig(FakeSerial::Behaviour::Silent);
    FakeSerial::Reply reply;
    if (!first.isEmpty())
        reply.chunks.push_back({firstAtMs, bytesOf(first)});
    if (!second.isEmpty())
        reply.chunks.push_back({secondAtMs, bytesOf(second)});
    rig.fake.replyToWrite(5, reply);
    // The second try is answered at once, so that the first exchange's end shows in its frame.
    rig.fake.replyToWrite(5, FakeSerial::Reply::ack());
    // Register 6 is always acknowledged, so the follow-up write measures only when the first write
    // let the line go.
    rig.fake.setRule(6, FakeSerial::Rule::Ack);

    // A retried row still succeeds, because its second try is acknowledged at once. Only a
    // rejection that is not retried leaves the write false.
    QCOMPARE(rig.com.WriteRegister(5, rig.com.ParameterImage[5].value), accepted || retried);
    QCOMPARE(rig.com.ParameterImage[5].valid, accepted || retried);
    // The first exchange ends at endMs; a lost answer then gets the quiet gap it did not have
    // before the frame goes out again.
    const double nextFrameMs = endMs + (retried && !gap ? proto::kAfterAnswerGapMs : 0.0);
    // The retry's ACK comes after the fake's reply latency and is followed by its own gap, so the
    // call returns at that sum past the retry frame.
    const double returnedMs =
        retried ? nextFrameMs + FakeSerial::kReplyLatencyMs + proto::kAfterAnswerGapMs : endMs;
    // The clock is virtual, so the time is compared exactly.
    QVERIFY2(rig.clock.nowMs() == returnedMs,
             qPrintable(
                 QStringLiteral("returned after %1 ms, expected %2").arg(rig.clock.nowMs()).arg(returnedMs)));
    // Before a second try the gap is kept either way; the frame's time above shows whether it
    // was the answer's own.
    if (!retried)
        QCOMPARE(timelineOf(rig.clock).contains(QStringLiteral("sleep 20")), gap);
    QCOMPARE(rig.fake.currentTimeoutMs(), std::uint32_t{100});
    // When every scripted byte came before the exchange ended, none may remain on the line. The CR
    // at 111 ms comes after the end, so that row skips this check.
    if (secondAtMs <= endMs)
        QVERIFY2(rig.fake.pendingBytes() == 0, "bytes of this answer were left to lead the next one");

    // The next frame leaves only when this exchange, gap included, is over.
    QVERIFY(rig.com.WriteRegister(6, rig.com.ParameterImage[6].value));
    // A retry adds its own frame before the register 6 frame.
    QCOMPARE(rig.fake.frames().size(), std::size_t(retried ? 3 : 2));
    // The second frame is the retry when there was one, and otherwise the register 6 frame, sent
    // exactly when the first exchange ended.
    QCOMPARE(rig.fake.frames()[1].atMs, retried ? nextFrameMs : endMs);
    // The register 6 frame leaves at the very moment the write to register 5 returned. No wait is
    // left between two exchanges.
    QCOMPARE(rig.fake.frames().back().atMs, returnedMs);
}

// The long-wait addresses listen for kStoreTimeoutMs, 1150 ms, so an unanswered one ends at 1160
// ms: the 10 ms settle plus the wait. The short command at 65 ends at 110 ms. An answered write
// ends at its ACK plus the gap. No row's unanswered frame goes out a second time.
void TestProtocol::writeRegister_storeCommandsWaitLongThenBackTo100_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<double>("ackAtMs"); // < 0: unanswered
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<double>("endMs");

    const double gap = proto::kAfterAnswerGapMs;
    QTest::newRow("68 accepted after 300 ms") << 68 << 300.0 << 1150 << 300 + gap;
    QTest::newRow("68 unanswered") << 68 << -1.0 << 1150 << 1160.0;
    QTest::newRow("66 accepted after 450 ms") << 66 << 450.0 << 1150 << 450 + gap;
    QTest::newRow("67 accepted just before the time-out") << 67 << 1159.0 << 1150 << 1159 + gap;
    QTest::newRow("67 unanswered") << 67 << -1.0 << 1150 << 1160.0;
    QTest::newRow("65 is a short command, never repeated") << 65 << -1.0 << 100 << 110.0;
    QTest::newRow("register 26") << 26 << 15.0 << 100 << 15 + gap;
}

void TestProtocol::writeRegister_storeCommandsWaitLongThenBackTo100() {
    QFETCH(int, address);
    QFETCH(double, ackAtMs);
    QFETCH(int, waitMs);
    QFETCH(double, endMs);

    LinkRig rig(FakeSerial::Behaviour::Silent);
    if (ackAtMs >= 0)
        rig.fake.replyToWrite(static_cast<std::uint8_t>(address), FakeSerial::Reply::ack(ackAtMs));
    std::int32_t value = proto::kCommandValue;

    QCOMPARE(rig.com.WriteRegister(static_cast<std::uint8_t>(address), value), ackAtMs >= 0);

    // The long time-out is set before the exchange starts, and only for the addresses that wait
    // long.
    const QString longTimeouts =
        waitMs == proto::kStoreTimeoutMs ? QStringLiteral("timeouts 1150|") : QString();
    const QString pause = ackAtMs >= 0 ? QStringLiteral("sleep 20|") : QString();
    // Priority goes back to normal before the gap sleep, and the port time-out goes back to 100 ms
    // last, after the gap.
    QCOMPARE(timelineOf(rig.clock), longTimeouts +
                                        QStringLiteral("purge|raise|W %1|busy 10|normal|").arg(address) +
                                        pause + QStringLiteral("timeouts 100"));
    QVERIFY(!rig.fake.readCalls().empty());
    // The acknowledgement read must already use the long time-out. Setting it after the frame
    // would cut the wait to 100 ms.
    QVERIFY2(rig.fake.readCalls()[0].timeoutMs == static_cast<std::uint32_t>(waitMs),
             qPrintable(QStringLiteral("acknowledgement read with time-out %1, expected %2")
                            .arg(rig.fake.readCalls()[0].timeoutMs)
                            .arg(waitMs)));
    // The long time-out does not outlast its command: later exchanges are back on 100 ms.
    QCOMPARE(rig.fake.currentTimeoutMs(), std::uint32_t{100});
    QCOMPARE(rig.clock.nowMs(), endMs);
}

// A value reply is ACK, then four bytes of a signed 32-bit value, most significant first, then any
// sixth byte. For example, 00 00 04 D2 is 1234 and FF FF FF FE is -2. A three-byte NAK rejection
// leaves the cell's value and flag as they were and is not re-asked. Any other reply is re-asked,
// and then clears the flag but keeps the old value.
void TestProtocol::readRegister_replyRules_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("initialValid");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("valid");

    QTest::addColumn<int>("frames"); // a reply that is neither a value nor a rejection is asked again

    const int old = 777;
    QTest::newRow("six bytes, CR at the end")
        << QByteArray::fromHex("06000004d20d") << false << true << 1234 << true << 1;
    QTest::newRow("six bytes, any sixth byte")
        << QByteArray::fromHex("06000004d2ff") << false << true << 1234 << true << 1;
    QTest::newRow("negative value") << QByteArray::fromHex("06fffffffe00") << false << true << -2 << true
                                    << 1;
    QTest::newRow("top bit only") << QByteArray::fromHex("06800000000d") << false << true
                                  << std::numeric_limits<std::int32_t>::min() << true << 1;
    // A complete write acceptance is not a read answer: it is re-asked and the cell turns invalid.
    QTest::newRow("two-byte ACK to a read")
        << QByteArray::fromHex("060d") << true << false << old << false << 2;
    QTest::newRow("NAK keeps a valid cell")
        << QByteArray::fromHex("15070d") << true << false << old << true << 1;
    QTest::newRow("NAK keeps an invalid cell")
        << QByteArray::fromHex("15070d") << false << false << old << false << 1;
    QTest::newRow("nothing") << QByteArray() << true << false << old << false << 2;
    QTest::newRow("partial value") << QByteArray::fromHex("06000004") << true << false << old << false << 2;
    QTest::newRow("six bytes starting with NAK")
        << QByteArray::fromHex("15000004d20d") << true << false << old << false << 2;
    QTest::newRow("three bytes starting with ACK")
        << QByteArray::fromHex("06000d") << true << false << old << false << 2;
    QTest::newRow("two bytes starting with NAK")
        << QByteArray::fromHex("150d") << true << false << old << false << 2;
}

void TestProtocol::readRegister_replyRules() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, initialValid);
    QFETCH(bool, answered);
    QFETCH(int, value);
    QFETCH(bool, valid);
    QFETCH(int, frames);

    LinkRig rig(FakeSerial::Behaviour::Silent);
    // The second try gets the same reply: a box that keeps answering so is not heard either.
    if (!reply.isEmpty())
        for (int i = 0; i < 2; ++i)
            rig.fake.replyToRead(9, FakeSerial::Reply::raw(bytesOf(reply)));
    // The cell starts at 777 with the row's flag, so the rows can show whether a failure left the
    // value and the flag alone.
    RegisterCell cell{777, initialValid};

    QCOMPARE(rig.com.ReadRegister(9, cell), answered);
    QVERIFY2(cell.value == value,
             qPrintable(QStringLiteral("value %1, expected %2").arg(cell.value).arg(value)));
    QVERIFY2(cell.valid == valid,
             qPrintable(QStringLiteral("valid flag %1, expected %2").arg(cell.valid).arg(valid)));

    QCOMPARE(rig.fake.frames().size(), std::size_t(frames));
    // A read frame is 'R' (0x52), the address, and CR.
    const FakeSerial::Bytes expected{0x52, 0x09, 0x0D};
    for (const auto& frame : rig.fake.frames())
        QVERIFY2(frame.bytes == expected, "read frame is R, address, CR");
}

void TestProtocol::readRegister_timelineIsTheSameWhateverTheReply_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<double>("elapsedMs");
    QTest::addColumn<int>("exchanges");

    // An answered read ends when its reply arrives, then takes the settle and the pause. A
    // three-byte rejection does not end the read early, as the full time-out in its expected time
    // shows.
    const double settleAndPause = proto::kSettleMs + proto::kAfterReadPauseMs;
    QTest::newRow("answered") << QByteArray::fromHex("06000000010d")
                              << FakeSerial::kReplyLatencyMs + settleAndPause << 1;
    QTest::newRow("rejected") << QByteArray::fromHex("15010d") << proto::kTimeoutMs + settleAndPause << 1;
    // Each try is a whole exchange of its own, pauses and all.
    QTest::newRow("unanswered") << QByteArray() << 2 * (proto::kTimeoutMs + settleAndPause) << 2;
}

void TestProtocol::readRegister_timelineIsTheSameWhateverTheReply() {
    QFETCH(QByteArray, reply);
    QFETCH(double, elapsedMs);
    QFETCH(int, exchanges);

    LinkRig rig(FakeSerial::Behaviour::Silent);
    if (!reply.isEmpty())
        rig.fake.replyToRead(9, FakeSerial::Reply::raw(bytesOf(reply)));
    RegisterCell cell;
    rig.com.ReadRegister(9, cell);

    // Whatever waits on the line dropped before the frame, priority up, the settle right after
    // the reply, priority down before the pause: the pause must not run at high priority. A
    // second try is a whole exchange of its own.
    QStringList expected;
    // Each try records the same seven events, so n tries are the same string repeated n times.
    for (int i = 0; i < exchanges; ++i)
        expected << QStringLiteral("purge|raise|R 9|busy 10|purge|normal|sleep 20");
    QCOMPARE(timelineOf(rig.clock), expected.join(QLatin1Char('|')));
    QCOMPARE(rig.clock.nowMs(), elapsedMs);
    QVERIFY2(!rig.clock.priorityRaised(), "priority left raised after the read");
}

// A caller that spent part of the settle on its own work waits only the rest, in whole
// milliseconds and never less than the settle; the purge always follows.
void TestProtocol::settleAndPurge_waitsOnlyWhatIsLeftOfTheSettle_data() {
    // The rest of the 10 ms is rounded up to whole milliseconds. For example, 10 - 3.6 = 6.4
    // becomes busy 7, and 10 - 4 gives busy 6. When nothing is left no busy entry appears, and a
    // negative rest is not waited either.
    QTest::addColumn<double>("spentMs");
    QTest::addColumn<QString>("timeline");
    QTest::newRow("nothing spent") << 0.0 << "busy 10|purge";
    QTest::newRow("part of a millisecond rounds up") << 3.6 << "busy 7|purge";
    QTest::newRow("whole milliseconds") << 4.0 << "busy 6|purge";
    QTest::newRow("all of it") << 10.0 << "purge";
    QTest::newRow("more than all of it") << 25.0 << "purge";
}

void TestProtocol::settleAndPurge_waitsOnlyWhatIsLeftOfTheSettle() {
    QFETCH(double, spentMs);
    QFETCH(QString, timeline);
    LinkRig rig(FakeSerial::Behaviour::Silent);
    // With an open port the call reports success, whatever was spent.
    QVERIFY(rig.com.SettleAndPurge(spentMs));
    QCOMPARE(timelineOf(rig.clock), timeline);
}

void TestProtocol::readRegister_trailingBytesDoNotLeadTheNextReply() {
    LinkRig rig(FakeSerial::Behaviour::Silent);
    // A complete value reply for 42 (0x2A) is followed by a stray ACK CR. Those two bytes must be
    // gone before the register 10 frame goes out.
    rig.fake.replyToRead(9, FakeSerial::Reply::raw(bytesOf(QByteArray::fromHex("060000002a0d060d"))));
    rig.fake.replyToRead(10, FakeSerial::Reply::value(7));

    RegisterCell first, second;
    QVERIFY(rig.com.ReadRegister(9, first));
    QCOMPARE(first.value, 42);
    QVERIFY2(rig.com.ReadRegister(10, second), "bytes left over from the first reply spoiled the second");
    QCOMPARE(second.value, 7);
}

void TestProtocol::readRegister_withWireTime_includesTheBytesOnTheLine() {
    // The default rig answers through the emulator's box model, so the reply delay is the
    // emulator's own.
    LinkRig rig;
    rig.fake.setWireTime(true);
    RegisterCell cell;

    QVERIFY(rig.com.ReadRegister(1, cell));
    // Ten bit times per byte at 4800 baud: three bytes out, six bytes back.
    const double byteMs = 10.0 * 1000.0 / proto::kBaud;
    const double expected =
        3 * byteMs + klt::emu::kReadReplyDelayMs + 6 * byteMs + proto::kSettleMs + proto::kAfterReadPauseMs;
    QVERIFY2(qAbs(rig.clock.nowMs() - expected) < 1e-6,
             qPrintable(QStringLiteral("took %1 ms, expected %2").arg(rig.clock.nowMs()).arg(expected)));
}

// A wake-up holds RTS for the pulse, settles, and then sends the wake frame up to kWakeAttempts
// times. Each frame has a settle and a 40 ms listen and no gap. Then come a final settle and
// purge, and the time-out back to 100 ms.
void TestProtocol::wakeProgrammer_silentBox_thirtyFramesThenGivesUp() {
    LinkRig rig(FakeSerial::Behaviour::Silent);

    QVERIFY(!rig.com.WakeProgrammer());

    QStringList expected{"timeouts 40", "rts on", "sleep 100", "rts off", "busy 10", "purge"};
    for (int i = 0; i < proto::kWakeAttempts; ++i)
        expected << "purge"
                 << "raise"
                 << "W 64"
                 << "busy 10"
                 << "normal";
    expected << "busy 10"
             << "purge"
             << "timeouts 100";
    QCOMPARE(timelineOf(rig.clock), expected.join(QLatin1Char('|')));

    const FakeSerial::Bytes wakeFrame{0x57, 0x40, 0x50, 0x52, 0x4F, 0x47, 0x0D};
    // The expected timeline is built from kWakeAttempts while this count is fixed at 30, so the
    // two must agree.
    QCOMPARE(rig.fake.frames().size(), std::size_t{30});
    for (const auto& frame : rig.fake.frames())
        QVERIFY2(frame.bytes == wakeFrame, "every wake frame is exactly 57 40 50 52 4F 47 0D");
    // The 40 ms time-out set at the start holds for every wake attempt.
    for (const auto& read : rig.fake.readCalls())
        QVERIFY2(read.timeoutMs == 40, "each wake frame waits up to 40 ms for its acknowledgement");

    QCOMPARE(rig.fake.rtsChanges().size(), std::size_t{2});
    QCOMPARE(rig.fake.rtsChanges()[1].atMs - rig.fake.rtsChanges()[0].atMs, double(proto::kRtsPulseMs));
    QCOMPARE(rig.fake.currentTimeoutMs(), std::uint32_t{100});
    // 100 ms of RTS, the 10 ms settle, 30 attempts of 10 + 40 ms and the last 10 ms settle: 1620
    // ms in all.
    QCOMPARE(rig.clock.nowMs(), 100.0 + 10.0 + 30 * (10.0 + 40.0) + 10.0);
}

// The acceptance is queued for try number answeredTry. At 31 it waits behind 30 unanswered tries
// and is never sent for.
void TestProtocol::wakeProgrammer_acceptedOnTry_data() {
    QTest::addColumn<int>("answeredTry");
    QTest::addColumn<bool>("woken");
    QTest::addColumn<int>("framesSent");

    QTest::newRow("first try") << 1 << true << 1;
    QTest::newRow("second try") << 2 << true << 2;
    QTest::newRow("last try") << 30 << true << 30;
    QTest::newRow("one too late") << 31 << false << 30;
}

void TestProtocol::wakeProgrammer_acceptedOnTry() {
    QFETCH(int, answeredTry);
    QFETCH(bool, woken);
    QFETCH(int, framesSent);

    LinkRig rig(FakeSerial::Behaviour::Silent);
    // Explicit empty replies fill the tries before the answered one, so the ACK lands on exactly
    // that try.
    for (int i = 1; i < answeredTry; ++i)
        rig.fake.replyToWrite(proto::WakeAddress, FakeSerial::Reply::none());
    rig.fake.replyToWrite(proto::WakeAddress, FakeSerial::Reply::ack());

    QCOMPARE(rig.com.WakeProgrammer(), woken);
    QCOMPARE(rig.fake.frames().size(), std::size_t(framesSent));
    // The time-out is set back to 100 ms on success as well as on giving up.
    QCOMPARE(rig.fake.timeoutSettings().back().ms, std::uint32_t{100});
}

// The events are cleared after Close, so the timeline holds only the wake-up. Without a port only
// the RTS pulse's wait is left: no time-out change, RTS change or frame.
void TestProtocol::wakeProgrammer_noPortOpen_onlyTheRtsWait() {
    LinkRig rig;
    rig.com.Close();
    rig.clock.clearEvents();

    QVERIFY(!rig.com.WakeProgrammer());
    QCOMPARE(timelineOf(rig.clock), QStringLiteral("sleep 100"));
    QVERIFY(rig.fake.frames().empty());
}

// The fake answers through the emulator's box model, so it guards the registers as the box
// does: a woken box takes no register write until the security bit is set.
void TestProtocol::writeRegister_beforeSecurityBit_isRefusedByTheBox() {
    LinkRig rig;
    // The box is put to sleep first, so the wake-up has something to do and the box starts locked.
    rig.fake.box().sleep();
    QVERIFY(rig.com.WakeProgrammer());
    std::int32_t length = 750;
    QVERIFY2(!rig.com.WriteRegister(26, length), "a locked box took a register write");
    // The refused write leaves the sensor's working register at 1000, its value before the write.
    QCOMPARE(rig.fake.sensor().workingRegister(26), 1000);

    std::int32_t code = proto::kCommandValue;
    QVERIFY(rig.com.WriteRegister(proto::SecurityBitAddress, code));
    QVERIFY(rig.com.WriteRegister(26, length));
    QCOMPARE(rig.fake.sensor().workingRegister(26), 750);
}

void TestProtocol::wakeProgrammer_sleepingBox_answersAfterwards() {
    LinkRig rig;
    rig.fake.box().sleep();
    rig.fake.sensor().setWorkingRegister(25, 321);
    RegisterCell cell;

    // A read sent to a sleeping box gets no value, even with the register set in the sensor.
    QVERIFY2(!rig.com.ReadRegister(25, cell), "a sleeping box answered a read");
    QVERIFY(rig.com.WakeProgrammer());
    std::int32_t code = proto::kCommandValue;
    QVERIFY(rig.com.WriteRegister(proto::SecurityBitAddress, code));
    // The security bit write is what unlocks the box, as its secure() flag shows.
    QVERIFY(rig.fake.box().secure());
    QVERIFY(rig.com.ReadRegister(25, cell));
    QCOMPARE(cell.value, 321);
}

// The link is built on an empty port directory and never opened, which puts it in demo mode. In
// demo mode CheckLink succeeds without opening a port or spending any time on the clock.
void TestProtocol::checkLink_demoMode_isTrueWithoutPort() {
    VirtualClock clock;
    FakeSerial fake(clock);
    PortDirectory ports;
    TAnalogCom com(clock, fake, ports);

    QVERIFY(com.DemoMode());
    QVERIFY(com.CheckLink());
    QCOMPARE(fake.openCount(), 0);
    QVERIFY(clock.events().empty());
}

// Bytes already waiting on the line must not make a working port look broken, whatever their
// number.
void TestProtocol::checkLink_workingPort_staysOpen_data() {
    QTest::addColumn<QByteArray>("waiting");
    QTest::newRow("idle line") << QByteArray();
    QTest::newRow("a stray byte") << QByteArray::fromHex("55");
    QTest::newRow("several stray bytes") << QByteArray::fromHex("0d0d0d");
}

// The check is one read asking for a single byte. A working port is neither closed nor opened
// again.
void TestProtocol::checkLink_workingPort_staysOpen() {
    QFETCH(QByteArray, waiting);

    LinkRig rig;
    if (!waiting.isEmpty())
        rig.fake.injectBytes(bytesOf(waiting));

    QVERIFY(rig.com.CheckLink());
    QCOMPARE(rig.fake.closeCount(), 0);
    QCOMPARE(rig.fake.openCount(), 0);
    QCOMPARE(rig.fake.readCalls().size(), std::size_t{1});
    QCOMPARE(rig.fake.readCalls()[0].asked, std::size_t{1});
}

// After an unplug and a plug-in, the check closes the port once and opens it once under the same
// number. It restores the baud rate and the 100 ms time-out, and the re-opened port must carry a
// real exchange.
void TestProtocol::checkLink_unpluggedAndBack_reopensSamePort() {
    LinkRig rig;
    const auto port = rig.com.PortNumber();
    rig.fake.unplug();
    rig.fake.plugIn();

    QVERIFY(rig.com.CheckLink());
    QCOMPARE(rig.fake.closeCount(), 1);
    QCOMPARE(rig.fake.openCount(), 1);
    QCOMPARE(rig.com.PortNumber(), port);
    QCOMPARE(rig.fake.baud(), proto::kBaud);
    QCOMPARE(rig.fake.currentTimeoutMs(), std::uint32_t{100});

    rig.fake.sensor().setWorkingRegister(25, 4711);
    RegisterCell cell;
    QVERIFY2(rig.com.ReadRegister(25, cell), "the re-opened port does not carry exchanges");
    QCOMPARE(cell.value, 4711);
}

// While the device is missing, each check fails and the port stays closed. The port number is
// kept, and demo mode is not turned on, so the next check can open the same port once the device
// is back.
void TestProtocol::checkLink_stillUnplugged_failsUntilDeviceReturns() {
    LinkRig rig;
    const auto port = rig.com.PortNumber();
    rig.fake.unplug();

    QVERIFY(!rig.com.CheckLink());
    QVERIFY(!rig.com.IsOpen());
    QCOMPARE(rig.com.PortNumber(), port);
    QVERIFY(!rig.com.DemoMode());

    QVERIFY2(!rig.com.CheckLink(), "a missing device must keep failing");
    rig.fake.plugIn();
    QVERIFY2(rig.com.CheckLink(), "the device is back but the port was not re-opened");
    QVERIFY(rig.com.IsOpen());
}

// The frame's value is the channel shifted up 16 bits, OR the 16-bit code. For example, channel 1
// with 0xABCD gives 0x1ABCD, and channel 2 with 0x8000 gives 0x28000.
void TestProtocol::setDacOutput_packsChannelAndCode_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("accepted");

    // The link packs whatever channel it is given; the box has only channels 1 and 2.
    QTest::newRow("channel 0, code 0") << 0 << 0 << 0 << false;
    QTest::newRow("channel 1, code 0xABCD") << 1 << 0xABCD << 0x1ABCD << true;
    QTest::newRow("channel 2, top bit of code") << 2 << 0x8000 << 0x28000 << true;
    QTest::newRow("channel 1, full code") << 1 << 0xFFFF << 0x1FFFF << true;
}

void TestProtocol::setDacOutput_packsChannelAndCode() {
    QFETCH(int, channel);
    QFETCH(int, code);
    QFETCH(int, value);
    QFETCH(bool, accepted);

    LinkRig rig;
    QCOMPARE(rig.com.SetDacOutput(static_cast<std::uint8_t>(channel), static_cast<std::uint16_t>(code)),
             accepted);
    QCOMPARE(rig.fake.frames().size(), std::size_t{1});
    QCOMPARE(rig.fake.frames()[0].address(), std::uint8_t{proto::DacAddress});
    // The sent and expected values are printed in hexadecimal, base 16, when they differ.
    QVERIFY2(rig.fake.frames()[0].value() == value,
             qPrintable(QStringLiteral("sent 0x%1, expected 0x%2")
                            .arg(static_cast<std::uint32_t>(rig.fake.frames()[0].value()), 0, 16)
                            .arg(value, 0, 16)));
}

// The command's result follows only the second acknowledgement. The first one, present or not,
// does not change it.
void TestProtocol::setDacOutput_resultIsTheSecondAcknowledgement_data() {
    QTest::addColumn<bool>("firstAck");
    QTest::addColumn<bool>("secondAck");

    QTest::newRow("both") << true << true;
    QTest::newRow("first only") << true << false;
    QTest::newRow("second only") << false << true;
    QTest::newRow("neither") << false << false;
}

void TestProtocol::setDacOutput_resultIsTheSecondAcknowledgement() {
    QFETCH(bool, firstAck);
    QFETCH(bool, secondAck);

    LinkRig rig(FakeSerial::Behaviour::Silent);
    FakeSerial::Reply reply;
    if (firstAck)
        reply.chunks.push_back({FakeSerial::kReplyLatencyMs, {proto::ACK, proto::CR}});
    if (secondAck)
        reply.chunks.push_back({klt::emu::kDacSecondAckMs, {proto::ACK, proto::CR}});
    rig.fake.replyToWrite(proto::DacAddress, reply);

    QCOMPARE(rig.com.SetDacOutput(1, 0x1234), secondAck);
    // Both answers are listened for to the end of the time-out, whatever came: the second
    // one is sent only after the first one's time-out.
    const auto& reads = rig.fake.readCalls();
    QCOMPARE(reads.size(), std::size_t{2});
    // With a 10 ms settle and a 100 ms time-out, the first read starts at 10 ms and runs its full
    // 100 ms. The second starts after another settle, at 120 ms, and the call ends at 220 ms.
    QCOMPARE(reads[0].atMs, double(proto::kSettleMs));
    QCOMPARE(reads[1].atMs, double(2 * proto::kSettleMs + proto::kTimeoutMs));
    for (const auto& read : reads)
        QVERIFY2(read.asked == 3 && read.timeoutMs == 100,
                 "each answer is read as three bytes within 100 ms");
    QCOMPARE(rig.clock.nowMs(), double(2 * (proto::kSettleMs + proto::kTimeoutMs)));
    QVERIFY2(!timelineOf(rig.clock).contains(QStringLiteral("sleep")),
             "the DAC command paused after an answer");
}

// With no port the command cannot succeed. It still spends kDemoExchangeMs on the clock and opens
// nothing.
void TestProtocol::setDacOutput_demoMode_false() {
    VirtualClock clock;
    FakeSerial fake(clock);
    PortDirectory ports;
    TAnalogCom com(clock, fake, ports);

    QVERIFY2(!com.SetDacOutput(1, 0x1234), "no second acknowledgement can come in demo mode");
    QCOMPARE(fake.openCount(), 0);
    QCOMPARE(clock.nowMs(), double(proto::kDemoExchangeMs));
}

// The reporter gets a title and a text, and the test joins them as "title: text". So each expected
// line is the title, ": ", and then the message. When both errors are flagged, framing is reported
// before parity.
void TestProtocol::failedRead_reportsLineErrors_data() {
    QTest::addColumn<bool>("framing");
    QTest::addColumn<bool>("parity");
    QTest::addColumn<QStringList>("shown");

    const QString framingText = QStringLiteral("ERROR: Framing Error on COM-Port");
    const QString parityText = QStringLiteral("ERROR: Parity Error on COM-Port");
    QTest::newRow("none") << false << false << QStringList();
    QTest::newRow("framing") << true << false << QStringList{framingText};
    QTest::newRow("parity") << false << true << QStringList{parityText};
    QTest::newRow("both, framing first") << true << true << QStringList{framingText, parityText};
}

void TestProtocol::failedRead_reportsLineErrors() {
    QFETCH(bool, framing);
    QFETCH(bool, parity);
    QFETCH(QStringList, shown);

    QStringList reported;
    LinkRig rig;
    // The reporter is installed before the failing read, so every report of that read reaches the
    // list.
    rig.com.SetLineErrorReporter([&reported](const std::string& text, const std::string& title) {
        reported << QString::fromStdString(title + ": " + text);
    });
    // Only the next read fails, with the row's framing and parity flags. The row with neither flag
    // still fails the read, but must report nothing.
    rig.fake.failNextReads(1, {framing, parity});
    RegisterCell cell{5, true};

    QVERIFY(!rig.com.ReadRegister(3, cell));
    // The cell started valid, so the flag must be cleared by the failure itself.
    QVERIFY2(!cell.valid, "a failed read must clear the flag");
    QCOMPARE(reported, shown);
}

// One pause of the machine or one damaged answer must not become a failure the user sees:
// a register read or write whose answer went astray goes out once more. A rejection is the
// sensor's answer and stands; commands act on every frame and are never sent twice.
void TestProtocol::lostAnswer_askedOnceMore_data() {
    QTest::addColumn<QString>("kind"); // "R" ReadRegister, "W" WriteRegister, "DAC" SetDacOutput
    QTest::addColumn<int>("address");
    QTest::addColumn<QStringList>("answers"); // per try: "" nothing, "ok", "nak", or hex bytes
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("frames");

    using L = QStringList;
    QTest::newRow("read, lost once") << "R" << 17 << L{"", "ok"} << true << 2;
    QTest::newRow("read, garbled once") << "R" << 17 << L{"a55aa55aa55a", "ok"} << true << 2;
    QTest::newRow("read, cut short once") << "R" << 17 << L{"060000", "ok"} << true << 2;
    QTest::newRow("read, lost twice") << "R" << 17 << L{"", ""} << false << 2;
    QTest::newRow("read, refused: not asked again") << "R" << 17 << L{"nak", "ok"} << false << 1;
    QTest::newRow("read of a measurement, lost once")
        << "R" << int(proto::TemperatureAddress) << L{"", "ok"} << true << 2;
    QTest::newRow("write, lost once") << "W" << 26 << L{"", "ok"} << true << 2;
    QTest::newRow("write, garbled once") << "W" << 26 << L{"a55a", "ok"} << true << 2;
    QTest::newRow("write, lost twice") << "W" << 26 << L{"", ""} << false << 2;
    QTest::newRow("write, lost then refused") << "W" << 26 << L{"", "nak"} << false << 2;
    QTest::newRow("write, refused: not sent again") << "W" << 26 << L{"nak", "ok"} << false << 1;
    QTest::newRow("MAC address, lost once") << "W" << int(proto::MacHighAddress) << L{"", "ok"} << true << 2;
    QTest::newRow("security bit, lost") << "W" << int(proto::SecurityBitAddress) << L{"", "ok"} << false << 1;
    QTest::newRow("factory store, lost")
        << "W" << int(proto::StoreFactoryAddress) << L{"", "ok"} << false << 1;
    QTest::newRow("factory reload, lost")
        << "W" << int(proto::ReloadFactoryAddress) << L{"", "ok"} << false << 1;
    QTest::newRow("EEPROM store, lost") << "W" << int(proto::StoreEepromAddress) << L{"", "ok"} << false << 1;
    QTest::newRow("DAC command, lost") << "DAC" << int(proto::DacAddress) << L{"", "ok"} << false << 1;
}

// Each entry of answers is queued as the reply to one try, in order. An empty entry is no reply,
// "nak" is a rejection, and "ok" is the value 4711 for a read or ACK for a write. Anything else is
// raw hex bytes.
void TestProtocol::lostAnswer_askedOnceMore() {
    QFETCH(QString, kind);
    QFETCH(int, address);
    QFETCH(QStringList, answers);
    QFETCH(bool, succeeds);
    QFETCH(int, frames);

    LinkRig rig(FakeSerial::Behaviour::Silent);
    const auto at = static_cast<std::uint8_t>(address);
    const bool read = kind == QLatin1String("R");
    for (const QString& answer : answers) {
        FakeSerial::Reply reply =
            answer.isEmpty()                 ? FakeSerial::Reply::none()
            : answer == QLatin1String("nak") ? FakeSerial::Reply::nak()
            : answer != QLatin1String("ok")
                ? FakeSerial::Reply::raw(bytesOf(QByteArray::fromHex(answer.toLatin1())))
            : read ? FakeSerial::Reply::value(4711)
                   : FakeSerial::Reply::ack();
        if (read)
            rig.fake.replyToRead(at, reply);
        else
            rig.fake.replyToWrite(at, reply);
    }
    std::vector<TAnalogCom::Retry> seen;
    // The observer records each retry the link makes, so the test can check its count, its kind,
    // its address and whether the second try was answered.
    rig.com.SetRetryObserver([&seen](const TAnalogCom::Retry& retry) { seen.push_back(retry); });

    RegisterCell cell{777, true};
    std::int32_t value = address == proto::StoreEepromAddress ? 0 : proto::kCommandValue;
    bool ok = false;
    if (read)
        ok = rig.com.ReadRegister(at, cell);
    else if (kind == QLatin1String("DAC"))
        ok = rig.com.SetDacOutput(1, 0x1234);
    else
        ok = rig.com.WriteRegister(at, value);

    QCOMPARE(ok, succeeds);
    QCOMPARE(rig.fake.frames().size(), std::size_t(frames));
    for (const auto& frame : rig.fake.frames())
        QVERIFY2(frame.bytes == rig.fake.frames()[0].bytes, "a second try is the same frame");
    // Two frames mean a retry was made; one frame means none was.
    const bool retried = frames == 2;
    QCOMPARE(rig.com.Retries(), std::uint64_t(retried ? 1 : 0));
    QCOMPARE(seen.size(), std::size_t(retried ? 1 : 0));
    if (retried) {
        QCOMPARE(seen[0].kind, read ? 'R' : 'W');
        QCOMPARE(int(seen[0].address), address);
        // The second try counts as answered whenever its table entry holds any reply. So "lost
        // then refused" is answered although the write fails.
        QCOMPARE(seen[0].answered, answers[1] != QString());
    }
    if (read) {
        // Answered: the value; refused at the end: the cell as it was; lost twice: invalid.
        const bool refused = answers[frames - 1] == QLatin1String("nak");
        QCOMPARE(cell.value, succeeds ? 4711 : 777);
        QCOMPARE(cell.valid, succeeds || refused);
    }
    QCOMPARE(rig.fake.currentTimeoutMs(), std::uint32_t{100});
}

// A lost acknowledgement is followed by the gap an answer would have had, a purge of anything
// that came late, and then a whole second exchange.
void TestProtocol::lostWriteAnswer_twoWholeExchanges() {
    // The first write goes unanswered and the second is acknowledged, so the call succeeds after
    // two whole exchanges.
    LinkRig rig(FakeSerial::Behaviour::Silent);
    rig.fake.replyToWrite(26, FakeSerial::Reply::none());
    rig.fake.replyToWrite(26, FakeSerial::Reply::ack());
    std::int32_t value = 750;

    QVERIFY(rig.com.WriteRegister(26, value));
    QCOMPARE(timelineOf(rig.clock), QStringLiteral("purge|raise|W 26|busy 10|normal|sleep 20|"
                                                   "purge|raise|W 26|busy 10|normal|sleep 20|timeouts 100"));
    const double firstWindowMs = proto::kSettleMs + proto::kTimeoutMs;
    // With a 10 ms settle, a 100 ms time-out and the 20 ms gap the timeline shows, the second
    // frame goes out at 130 ms.
    QCOMPARE(rig.fake.frames()[1].atMs, firstWindowMs + proto::kAfterAnswerGapMs);
    QCOMPARE(rig.clock.nowMs(), firstWindowMs + proto::kAfterAnswerGapMs + FakeSerial::kReplyLatencyMs +
                                    proto::kAfterAnswerGapMs);
}

// A port that failed (the adapter pulled out) is not a lost answer: asking again could only
// fail again, and the poll's recovery re-opens the port.
void TestProtocol::unpluggedPort_isNotAskedAgain() {
    // Once unplugged, both the read and the write fail without a retry, and the read still clears
    // the cell's flag.
    LinkRig rig;
    rig.fake.unplug();
    RegisterCell cell{5, true};
    std::int32_t value = 750;

    QVERIFY(!rig.com.ReadRegister(3, cell));
    QVERIFY(!rig.com.WriteRegister(26, value));
    QCOMPARE(rig.com.Retries(), std::uint64_t{0});
    QVERIFY(!cell.valid);
}

// An answer that comes after its exchange stopped listening waits on the line. Taken as the
// reply to the next frame, it would give one register the value of another, or a refused
// security bit the acceptance of a wake-up. It is dropped before the next frame goes out.
void TestProtocol::lateAnswerOfAnEarlierFrame_isNotTakenForTheNext_data() {
    // The late bytes are put on the line before the call. The Silent fake gives the real frame no
    // answer, so only those bytes could make the call succeed.
    QTest::addColumn<bool>("read");
    QTest::addColumn<QByteArray>("late");
    QTest::newRow("a value before a read") << true << QByteArray::fromHex("060000002a0d");
    QTest::newRow("an acceptance before a write") << false << QByteArray::fromHex("060d");
}

void TestProtocol::lateAnswerOfAnEarlierFrame_isNotTakenForTheNext() {
    QFETCH(bool, read);
    QFETCH(QByteArray, late);

    LinkRig rig(FakeSerial::Behaviour::Silent);
    rig.fake.injectBytes(bytesOf(late));
    RegisterCell cell{777, true};
    std::int32_t code = proto::kCommandValue;
    // The write goes to the security bit, where a wrongly taken acceptance would matter most.
    const bool answered =
        read ? rig.com.ReadRegister(9, cell) : rig.com.WriteRegister(proto::SecurityBitAddress, code);

    QVERIFY2(!answered, "a late answer of another frame was taken for this one's");
    // A value of 777 shows the injected 42 was not stored in the cell.
    QCOMPARE(cell.value, 777);
}

// QTEST_GUILESS_MAIN builds a main that runs every test slot under a QCoreApplication, with no
// GUI.
QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
