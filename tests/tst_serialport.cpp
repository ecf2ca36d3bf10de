// The real POSIX port code against a pseudo-terminal: the test holds the master side and
// plays the programmer box, the link opens the slave side as its serial port.

#include "link/SerialCom.h"
#include "link/SerialPorts.h"
#include "support/PtyPair.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace klt;
using klt::test::PtyPair;

namespace {

constexpr std::int32_t kTimeoutMs = 100;
// Generous upper bound for "returned after about the time-out" on a loaded machine.
constexpr double kSlackFactor = 3.0;
// A busy CI machine can hold a process off the CPU for a while; real-clock bounds leave room
// for that and still tell the time-outs in question apart.
constexpr double kSchedulingSlackMs = 200.0;
// Opened with this, a read that ends near the time-out set later shows that one is in force.
constexpr std::int32_t kLongTimeoutMs = 1000;

using Steady = std::chrono::steady_clock;

double msSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

QByteArray everyByteValue() {
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(static_cast<char>(value));
    return bytes;
}

// The protected purge, reached the way the protocol layer reaches it.
class PurgingCom : public TSerialCom {
public:
    using TSerialCom::Purge;
    using TSerialCom::TSerialCom;
};

// The link under test with its own port numbering, so that no test sees another's numbers.
struct Link {
    PortDirectory directory;
    TSerialCom com{platformSerialFactory(), directory};
};

} // namespace

class TestSerialPort : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void open_appliesRawLineSettings_data();
    void open_appliesRawLineSettings();
    void transfer_passesEveryByteUnchanged();
    void readBytes_endsAtCountOrTimeout_data();
    void readBytes_endsAtCountOrTimeout();
    void readBytes_tricklingBytesDoNotExtendTheTimeout();
    void openPort_isExclusiveAndReleasedOnClose();
    void refusedDevices_neitherProbeNorOpen_data();
    void refusedDevices_neitherProbeNorOpen();
    void portZero_failsEveryTransferAtOnce();
    void close_twiceIsHarmlessAndPortReopens();
    void rts_refusedOnPseudoTerminalWithoutClosingPort();
    void purge_discardsPendingInput();
    void portHeldByExclusiveFlagOnly_isRefusedEvenToRoot();
    void deviceVanishes_readAndWriteFailWithoutLineErrors();
    void portNumbers_highNumbersNamedLikeOthers_data();
    void portNumbers_highNumbersNamedLikeOthers();
    void portNumbers_runOutAfter255();
    void candidateDevices_filteredAndSortedNaturally();

private:
    std::unique_ptr<PtyPair> pty_;
};

void TestSerialPort::init() {
    pty_ = std::make_unique<PtyPair>();
    QVERIFY2(pty_->isOpen(), pty_->error().c_str());
}

void TestSerialPort::cleanup() {
    pty_.reset();
}

void TestSerialPort::open_appliesRawLineSettings_data() {
    QTest::addColumn<quint32>("baud");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("speed");

    QTest::newRow("4800, the box's rate") << 4800u << true << int(B4800);
    QTest::newRow("9600") << 9600u << true << int(B9600);
    QTest::newRow("115200") << 115200u << true << int(B115200);
    // B0 would hang the line up instead of setting a rate.
    QTest::newRow("0 refused") << 0u << false << 0;
    QTest::newRow("non-standard 4801 refused") << 4801u << false << 0;
    QTest::newRow("non-standard 12345 refused") << 12345u << false << 0;
}

void TestSerialPort::open_appliesRawLineSettings() {
    QFETCH(quint32, baud);
    QFETCH(bool, accepted);
    QFETCH(int, speed);

    Link link;
    QCOMPARE(link.com.OpenDevice(pty_->slavePath(), baud, kTimeoutMs), accepted);
    QCOMPARE(link.com.IsOpen(), accepted);
    QVERIFY2(link.com.PortNumber() != 0, "a failed open still stores the port number");

    if (!accepted) {
        // The refused open must not keep the device locked.
        QVERIFY2(link.com.OpenDevice(pty_->slavePath(), 4800, kTimeoutMs),
                 "the port stayed held after a refused rate");
        return;
    }
    // Terminal settings asked of the master side are the slave's.
    termios tio{};
    QCOMPARE(::tcgetattr(pty_->masterFd(), &tio), 0);
    QCOMPARE(int(::cfgetospeed(&tio)), speed);
    QCOMPARE(int(::cfgetispeed(&tio)), speed);
    QVERIFY2((tio.c_cflag & CSIZE) == CS8, "not 8 data bits");
    QVERIFY2(!(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS)),
             "parity, 2 stop bits or hardware flow control left on");
    QVERIFY2((tio.c_cflag & (CLOCAL | CREAD)) == (CLOCAL | CREAD), "receiver off or modem lines honoured");
    QVERIFY2(!(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | INPCK)),
             "input translation or XON/XOFF left on");
    QVERIFY2(!(tio.c_oflag & OPOST), "output processing left on");
    QVERIFY2(!(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)), "line editing, echo or signals left on");
}

void TestSerialPort::transfer_passesEveryByteUnchanged() {
    // CR, LF, XON, XOFF, Ctrl-C and NUL all occur in register values; none may be eaten,
    // translated or echoed on the way in either direction.
    const QByteArray bytes = everyByteValue();
    Link link;
    QVERIFY(link.com.OpenDevice(pty_->slavePath(), 4800, kTimeoutMs));

    QVERIFY(link.com.WriteBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                static_cast<std::uint32_t>(bytes.size())));
    const QByteArray atBox = pty_->read(int(bytes.size()) + 1, 200);
    QCOMPARE(atBox.toHex(), bytes.toHex());

    QVERIFY(pty_->write(bytes));
    std::uint8_t reply[256] = {};
    std::uint32_t received = 0;
    QVERIFY(link.com.ReadBytes(reply, sizeof reply, received));
    QCOMPARE(received, 256u);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(reply), 256).toHex(), bytes.toHex());
    // Nothing came back to the box: no echo.
    QCOMPARE(pty_->read(1, 30).toHex(), QByteArray());
}

void TestSerialPort::readBytes_endsAtCountOrTimeout_data() {
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("waitsOutTimeout");

    const QByteArray ack("\x06\x0D", 2);
    // A complete read must end well before a long time-out: the margin takes any pause the
    // machine makes, and a read that waited for its time-out could still not pass.
    QTest::newRow("full reply returns at once") << kLongTimeoutMs << ack << 2 << true << false;
    QTest::newRow("surplus stays queued")
        << kLongTimeoutMs << QByteArray("\x06\x0D\x15\x0D", 4) << 2 << true << false;
    QTest::newRow("short reply waits out the time-out") << kTimeoutMs << ack << 6 << false << true;
    QTest::newRow("silence waits out the time-out") << kTimeoutMs << QByteArray() << 2 << false << true;
    QTest::newRow("changed time-out is honoured") << 40 << QByteArray("\x06", 1) << 2 << false << true;
}

void TestSerialPort::readBytes_endsAtCountOrTimeout() {
    QFETCH(int, timeoutMs);
    QFETCH(QByteArray, sent);
    QFETCH(int, asked);
    QFETCH(bool, complete);
    QFETCH(bool, waitsOutTimeout);

    Link link;
    QVERIFY(link.com.OpenDevice(pty_->slavePath(), 4800, kLongTimeoutMs));
    QVERIFY(link.com.SetTimeouts(timeoutMs));
    QVERIFY(pty_->write(sent));
    // The pseudo-terminal hands bytes over asynchronously; let them land first.
    QTest::qWait(20);

    std::uint8_t buffer[16] = {};
    std::uint32_t received = 99;
    const auto start = Steady::now();
    const bool ok = link.com.ReadBytes(buffer, static_cast<std::uint32_t>(asked), received);
    const double elapsed = msSince(start);

    const auto expectedCount = static_cast<std::uint32_t>(std::min<qsizetype>(sent.size(), asked));
    QCOMPARE(ok, complete);
    QCOMPARE(received, expectedCount);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(buffer), int(received)).toHex(),
             sent.left(int(expectedCount)).toHex());
    if (sent.size() > asked) {
        std::uint32_t rest = 0;
        QVERIFY(link.com.ReadBytes(buffer, static_cast<std::uint32_t>(sent.size() - asked), rest));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(buffer), int(rest)).toHex(),
                 sent.mid(asked).toHex());
    }
    if (waitsOutTimeout) {
        QVERIFY2(
            elapsed >= timeoutMs && elapsed < timeoutMs * kSlackFactor + kSchedulingSlackMs,
            qPrintable(QStringLiteral("short read took %1 ms, time-out %2 ms").arg(elapsed).arg(timeoutMs)));
    } else {
        QVERIFY2(elapsed < timeoutMs,
                 qPrintable(
                     QStringLiteral("complete read took %1 ms, time-out %2 ms").arg(elapsed).arg(timeoutMs)));
    }
}

void TestSerialPort::readBytes_tricklingBytesDoNotExtendTheTimeout() {
    // A chattering line must not hold the window: bytes 20 ms apart never trip a gap time-out,
    // so only the time-out counted from the start of the read can end it. The line chatters on
    // until the read is over, for ten seconds at most, and the read asks for more than that
    // could ever bring: a read that each byte kept alive ends only once the line goes quiet.
    // Judged by that event, not by the clock, since a busy machine may start or end the read
    // late (its time-out is 100 ms).
    constexpr int kMostBytes = 500;
    Link link;
    QVERIFY(link.com.OpenDevice(pty_->slavePath(), 4800, kTimeoutMs));
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread box([&] {
        for (int i = 0; i < kMostBytes && !stop; ++i) {
            pty_->write(QByteArray(1, 'x'));
            ++written;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::uint8_t buffer[kMostBytes + 1] = {};
    std::uint32_t received = 0;
    const auto start = Steady::now();
    const bool ok = link.com.ReadBytes(buffer, sizeof buffer, received);
    const double elapsed = msSince(start);
    const int writtenWhenItEnded = written;
    stop = true;
    box.join();

    QVERIFY2(!ok, "the read took more bytes than the line sent");
    QVERIFY2(writtenWhenItEnded < kMostBytes,
             qPrintable(QStringLiteral("the read lasted until the line went quiet (%1 ms, %2 bytes)")
                            .arg(elapsed)
                            .arg(received)));
    QVERIFY2(
        elapsed >= kTimeoutMs,
        qPrintable(QStringLiteral("read lasted %1 ms with a %2 ms time-out").arg(elapsed).arg(kTimeoutMs)));
}

void TestSerialPort::openPort_isExclusiveAndReleasedOnClose() {
    const std::string path = pty_->slavePath();
    Link holder;
    QVERIFY(holder.com.OpenDevice(path, 4800, kTimeoutMs));

    // Refused also to root, whom the terminal's own exclusive flag lets through.
    Link other;
    QVERIFY2(!other.com.OpenDevice(path, 4800, kTimeoutMs), "a held port opened a second time");
    QVERIFY(!other.com.IsOpen());
    QVERIFY2(!other.com.ProbeDevice(path), "a held port probed as free");
    // Probing through the holder itself is refused too, and leaves its own port working.
    QVERIFY(!holder.com.ProbeDevice(path));
    QVERIFY(holder.com.IsOpen());
    QVERIFY(pty_->write("\x06\x0D"));
    std::uint8_t reply[2] = {};
    std::uint32_t received = 0;
    QVERIFY2(holder.com.ReadBytes(reply, 2, received), "the holder lost its port to a refused probe");

    holder.com.Close();
    QVERIFY2(other.com.ProbeDevice(path), "the port stayed locked after Close");
    QVERIFY(other.com.OpenDevice(path, 4800, kTimeoutMs));
    other.com.Close();

#ifdef TIOCGEXCL
    // The exclusive flag outlives a descriptor on a pseudo-terminal; left set, it would lock
    // out every ordinary user until the box side closes.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY2(fd >= 0, "the closed port cannot be opened plainly");
    int exclusive = -1;
    const int result = ::ioctl(fd, TIOCGEXCL, &exclusive);
    ::close(fd);
    QCOMPARE(result, 0);
    QCOMPARE(exclusive, 0);
#endif
}

void TestSerialPort::refusedDevices_neitherProbeNorOpen_data() {
    QTest::addColumn<QString>("device");

    QTest::newRow("missing path") << QStringLiteral("/dev/klt-no-such-port");
    QTest::newRow("not a terminal") << QStringLiteral("/dev/null");
    QTest::newRow("the pseudo-terminal multiplexer") << QStringLiteral("/dev/ptmx");
    QTest::newRow("directory") << QDir::tempPath();
    QTest::newRow("empty name") << QString();
    QTest::newRow("regular file") << QStringLiteral("<regular file>");
}

void TestSerialPort::refusedDevices_neitherProbeNorOpen() {
    QFETCH(QString, device);
    QTemporaryFile file;
    if (device == QLatin1String("<regular file>")) {
        QVERIFY(file.open());
        device = file.fileName();
    }
    Link link;
    QVERIFY2(!link.com.ProbeDevice(device.toStdString()), "probed as a free port");
    QVERIFY2(!link.com.OpenDevice(device.toStdString(), 4800, kTimeoutMs), "opened as a port");
    QVERIFY(!link.com.IsOpen());
}

void TestSerialPort::portZero_failsEveryTransferAtOnce() {
    Link link;
    QVERIFY(link.com.OpenDevice(pty_->slavePath(), 4800, kTimeoutMs));
    QVERIFY(!link.com.Open(0, 4800, kTimeoutMs));
    QCOMPARE(int(link.com.PortNumber()), 0);
    QVERIFY2(!link.com.IsOpen(), "opening port 0 kept the previous port");
    QVERIFY(!link.com.Probe(0));

    QVERIFY(pty_->write("\x06\x0D"));
    std::uint8_t buffer[2] = {};
    std::uint32_t received = 99;
    const auto start = Steady::now();
    QVERIFY(!link.com.ReadBytes(buffer, 2, received));
    QCOMPARE(received, 0u);
    QVERIFY(!link.com.WriteBytes(buffer, 2));
    QVERIFY(!link.com.SetRts());
    QVERIFY(!link.com.ClearRts());
    QVERIFY(!link.com.SetTimeouts(kTimeoutMs));
    QVERIFY2(msSince(start) < kTimeoutMs / 2.0, "a transfer without a port waited");
    QCOMPARE(pty_->read(1, 20), QByteArray());

    // An unknown number fails the same way but is remembered.
    QVERIFY(!link.com.Open(77, 4800, kTimeoutMs));
    QCOMPARE(int(link.com.PortNumber()), 77);
}

void TestSerialPort::close_twiceIsHarmlessAndPortReopens() {
    Link link;
    link.com.Close();
    QVERIFY(link.com.OpenDevice(pty_->slavePath(), 4800, kTimeoutMs));
    const std::uint8_t port = link.com.PortNumber();
    link.com.Close();
    link.com.Close();
    QVERIFY(!link.com.IsOpen());
    QCOMPARE(int(link.com.PortNumber()), int(port));

    // The link re-opens by number after a failed read; the number still finds the path.
    QVERIFY(link.com.Open(port, 4800, kTimeoutMs));
    QCOMPARE(link.com.DeviceName(), pty_->slavePath());
    const std::uint8_t frame[] = {'R', 25, 0x0D};
    QVERIFY(link.com.WriteBytes(frame, sizeof frame));
    QCOMPARE(pty_->read(3, 200), QByteArray("R\x19\x0D", 3));
}

void TestSerialPort::rts_refusedOnPseudoTerminalWithoutClosingPort() {
    Link link;
    QVERIFY(link.com.OpenDevice(pty_->slavePath(), 4800, kTimeoutMs));
    QVERIFY(!link.com.SetRts());
    QVERIFY(!link.com.ClearRts());
    QVERIFY2(link.com.IsOpen(), "a refused RTS change closed the port");
    const std::uint8_t frame[] = {0x06, 0x0D};
    QVERIFY(link.com.WriteBytes(frame, sizeof frame));
    QCOMPARE(pty_->read(2, 200), QByteArray("\x06\x0D", 2));
}

void TestSerialPort::purge_discardsPendingInput() {
    // A late reply to the previous frame must not be taken for the answer to the next one.
    PortDirectory directory;
    PurgingCom com(platformSerialFactory(), directory);
    QVERIFY(com.OpenDevice(pty_->slavePath(), 4800, kTimeoutMs));
    QVERIFY(pty_->write("\x15\x0D"));
    QTest::qWait(30);
    QVERIFY(com.Purge());

    QVERIFY(pty_->write("\x06\x0D"));
    std::uint8_t reply[2] = {};
    std::uint32_t received = 0;
    QVERIFY(com.ReadBytes(reply, 2, received));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(reply), 2), QByteArray("\x06\x0D", 2));

    // A frame just handed over must survive the purge that follows it: on a pseudo-terminal
    // the box may not have picked it up yet.
    const std::uint8_t frame[3] = {0x52, 0x19, 0x0D};
    QVERIFY(com.WriteBytes(frame, 3));
    QVERIFY(com.Purge());
    QCOMPARE(pty_->read(3, 200).toHex(), QByteArray("52190d"));

    com.Close();
    QVERIFY2(!com.Purge(), "purge reported success without a port");
}

void TestSerialPort::portHeldByExclusiveFlagOnly_isRefusedEvenToRoot() {
    // Another program may lock the port with the terminal's exclusive flag alone. Root passes
    // that flag, so without a look at it the port would be listed as free, and our close would
    // clear the other program's lock.
    const std::string path = pty_->slavePath();
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    QCOMPARE(::ioctl(fd, TIOCEXCL), 0);

    Link link;
    QVERIFY2(!link.com.ProbeDevice(path), "a port held by another program probed as free");
    QVERIFY(!link.com.OpenDevice(path, 4800, kTimeoutMs));
#ifdef TIOCGEXCL
    int exclusive = 0;
    QCOMPARE(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
    QVERIFY2(exclusive != 0, "the other program lost its lock");
#endif
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    QVERIFY(link.com.ProbeDevice(path));
}

void TestSerialPort::deviceVanishes_readAndWriteFailWithoutLineErrors() {
    QStringList reported;
    const std::string path = pty_->slavePath();
    Link link;
    link.com.SetLineErrorReporter(
        [&](const std::string& text, const std::string&) { reported << QString::fromStdString(text); });
    QVERIFY(link.com.OpenDevice(path, 4800, kTimeoutMs));

    pty_->closeMaster();

    std::uint8_t buffer[4] = {};
    std::uint32_t received = 99;
    const auto start = Steady::now();
    QVERIFY2(!link.com.ReadBytes(buffer, 4, received), "a read on an unplugged port succeeded");
    QVERIFY2(msSince(start) < kTimeoutMs, "the unplugged port was only noticed by its time-out");
    QCOMPARE(received, 0u);
    // A vanished device is no framing or parity error.
    QVERIFY2(reported.isEmpty(), qPrintable(reported.join(", ")));

    const std::uint8_t frame[] = {'R', 25, 0x0D};
    QVERIFY2(!link.com.WriteBytes(frame, sizeof frame), "a write to an unplugged port succeeded");

    // Re-opening the same number fails while the device is gone.
    link.com.Close();
    QVERIFY(!link.com.Open(link.com.PortNumber(), 4800, kTimeoutMs));
}

void TestSerialPort::portNumbers_highNumbersNamedLikeOthers_data() {
    QTest::addColumn<int>("number");
    for (int number : {1, 127, 128, 200, 255})
        QTest::newRow(qPrintable(QString::number(number))) << number;
}

void TestSerialPort::portNumbers_highNumbersNamedLikeOthers() {
    QFETCH(int, number);
    Link link;
    for (int n = 1; n < number; ++n)
        QCOMPARE(int(link.directory.numberFor("/dev/klt-absent-" + std::to_string(n))), n);
    QCOMPARE(int(link.directory.numberFor(pty_->slavePath())), number);

    const auto port = static_cast<std::uint8_t>(number);
    QCOMPARE(link.directory.deviceName(port), pty_->slavePath());
    QVERIFY(link.com.Probe(port));
    QVERIFY(link.com.Open(port, 4800, kTimeoutMs));
    QCOMPARE(int(link.com.PortNumber()), number);
    QCOMPARE(link.com.DeviceName(), pty_->slavePath());
    // The same path asked for again keeps its number.
    QCOMPARE(int(link.directory.numberFor(pty_->slavePath())), number);
}

void TestSerialPort::portNumbers_runOutAfter255() {
    PortDirectory directory;
    for (int n = 1; n <= 255; ++n)
        QCOMPARE(int(directory.numberFor("/dev/klt-absent-" + std::to_string(n))), n);
    QCOMPARE(int(directory.numberFor(pty_->slavePath())), 0);

    TSerialCom com(platformSerialFactory(), directory);
    QVERIFY2(!com.OpenDevice(pty_->slavePath(), 4800, kTimeoutMs), "a 256th device opened as demo mode");
    QCOMPARE(int(com.PortNumber()), 0);
}

void TestSerialPort::candidateDevices_filteredAndSortedNaturally() {
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    const QStringList names{"ttyS10", "ttyS2",  "ttyS0",     "ttyUSB1",   "ttyUSB0", "ttyACM0",
                            "ttyS",   "ttyS1x", "ttyS1.bak", "ttyprintk", "tty0",    "ttyUSBx"};
    for (const QString& name : names) {
        QFile file(dev.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    QStringList found;
    for (const std::string& path : candidateSerialDevicesIn(dev.path().toStdString()))
        found << QFileInfo(QString::fromStdString(path)).fileName();
    const QStringList expected{"ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS0", "ttyS2", "ttyS10"};
    QVERIFY2(found == expected, qPrintable("found " + found.join(' ')));

    QVERIFY(candidateSerialDevicesIn(dev.filePath("missing").toStdString()).empty());
}

QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serialport.moc"
