// The window's history record of an action is on disk before the action's first change goes
// to the sensor, and SIGTERM or SIGHUP end the window as a quit without questions: pending
// changes kept in a backup file, their record closed as not stored, exit code 0. Against the
// sensor emulator: the real window in this process with the real signal, and the real program
// started as a user starts it, driven through Qt's VNC display.

#include "app/MainForm.h"
#include "app/ParameterBackup.h"
#include "app/TerminationSignals.h"
#include "files/ParameterFile.h"
#include "files/ParameterFileIo.h"
#include "history/Recorder.h"
#include "history/Store.h"
#include "link/Protocol.h"
#include "link/SerialBackend.h"
#include "model/RegisterMap.h"
#include "support/EmulatorProcess.h"
#include "support/FakeSerial.h"
#include "support/MainFormRig.h"
#include "support/Sandbox.h"
#include "support/SupervisorWatch.h"
#include "widgets/Messages.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using klt::test::EmulatorProcess;
using namespace klt::history;

namespace {

// A window that is told to end goes within this, once nothing runs that must end first.
constexpr int kEndMs = 10000;
// Start-up, the box woken and the whole sensor read at 4800 baud.
constexpr int kConnectMs = 20000;
// The emulator writes its log beside its answers; the last lines may come a moment later.
constexpr int kLogWaitMs = 2000;
// Keys for the port dialog are typed again after this long without a frame at the box.
constexpr int kKeysAgainMs = 3000;

// --- the history file as another program sees it

// The actions of the records that are open in the file, read on whichever thread asks.
QStringList OpenActions(const QString& file) {
    QStringList actions;
    const QString name =
        QStringLiteral("open-records-%1").arg(reinterpret_cast<quintptr>(QThread::currentThread()));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT action FROM open_records ORDER BY seq")))
                while (query.next())
                    actions << query.value(0).toString();
            else
                actions << QStringLiteral("<no open_records: %1>").arg(query.lastError().text());
        }
    }
    QSqlDatabase::removeDatabase(name);
    return actions;
}

std::vector<Record> ClosedRecords(const QString& file) {
    Status status;
    std::vector<Record> records = Store({file, {}}).Find({}, status);
    if (!status.ok())
        qWarning("history: %s", qPrintable(DescribeProblem(status)));
    return records;
}

QString Name(Action action) {
    return QString::fromStdString(std::string(ActionName(action)));
}

QStringList BackupFiles() {
    return QDir(klt::BackupFolder()).entryList({QStringLiteral("*.vqm")}, QDir::Files, QDir::Name);
}

// --- the port, watched where the frames leave

// The platform's serial code, with a look at every frame right before it is handed to the
// device: on the connection's thread, between the program's work and the wire.
class FrameWatch final : public klt::SerialBackendFactory {
public:
    // Told of the address of each write frame that changes the sensor (anything but the
    // wake-up and the security bit), before it goes out.
    std::function<void(std::uint8_t address)> beforeChange;

    std::unique_ptr<klt::SerialBackend> open(const std::string& device) override {
        auto inner = klt::platformSerialFactory().open(device);
        return inner ? std::make_unique<Watched>(std::move(inner), *this) : nullptr;
    }

private:
    class Watched final : public klt::SerialBackend {
    public:
        Watched(std::unique_ptr<klt::SerialBackend> inner, FrameWatch& watch)
            : inner_(std::move(inner)), watch_(watch) {}
        bool setQueueSizes(std::uint32_t input, std::uint32_t output) override {
            return inner_->setQueueSizes(input, output);
        }
        bool configureLine(std::uint32_t baud) override { return inner_->configureLine(baud); }
        bool setTimeouts(std::uint32_t ms) override { return inner_->setTimeouts(ms); }
        bool setRts(bool raised) override { return inner_->setRts(raised); }
        bool read(std::uint8_t* buffer, std::size_t count, std::size_t& received) override {
            return inner_->read(buffer, count, received);
        }
        bool readArrived(std::uint8_t* buffer, std::size_t count, std::size_t& received,
                         std::uint32_t waitMs) override {
            return inner_->readArrived(buffer, count, received, waitMs);
        }
        bool write(const std::uint8_t* buffer, std::size_t count, std::size_t& written) override {
            if (count >= 2 && buffer[0] == klt::proto::W && buffer[1] != klt::proto::WakeAddress &&
                buffer[1] != klt::proto::SecurityBitAddress && watch_.beforeChange)
                watch_.beforeChange(buffer[1]);
            return inner_->write(buffer, count, written);
        }
        bool drain() override { return inner_->drain(); }
        bool purge() override { return inner_->purge(); }
        klt::LineErrors takeLineErrors() override { return inner_->takeLineErrors(); }

    private:
        std::unique_ptr<klt::SerialBackend> inner_;
        FrameWatch& watch_;
    };
};

// The real main window on the emulator's device, through the real serial code on the real
// clock with the connection on its own thread, as in the program, and shown as the program
// shows it. Boxes and dialogs are the real ones: nothing answers them but the end.
struct Window {
    EmulatorProcess emulator;
    klt::test::Sandbox sandbox;
    FrameWatch frames;
    std::unique_ptr<TMainForm> form;

    QString start() {
        if (!emulator.start())
            return QStringLiteral("emulator: ") + emulator.errorString();
        sandbox.store(QStringLiteral("Language"), 0);
        const QString device = emulator.devicePath();
        sandbox.devices = QStringList{device};
        klt::AppServices services = sandbox.services();
        services.clock = &klt::systemClock();
        services.serialFactory = &frames;
        services.connectionOnOwnThread = true;
        klt::Messages::setDialogResponder([device](QDialog& dialog) {
            auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ComListe"));
            if (const QList<QListWidgetItem*> found = list->findItems(device, Qt::MatchExactly);
                !found.isEmpty())
                list->setCurrentItem(found.first());
            dialog.findChild<QPushButton*>(QStringLiteral("Connect"))->click();
            return dialog.result();
        });
        form = std::make_unique<TMainForm>(services);
        klt::Messages::setDialogResponder(nullptr);
        form->show();
        if (!QTest::qWaitFor([this] { return form->SensorConnected && form->ConnectionRunner().Idle(); },
                             kConnectMs))
            return QStringLiteral("the window did not connect");
        return {};
    }

    // Types over the start point of function 1 and commits it: the point and its gain.
    void typeStartPoint(const QString& millimetres) {
        auto* field = form->findChild<QLineEdit*>(QStringLiteral("Function1MinPosition"));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, millimetres);
        QTest::keyClick(field, Qt::Key_Return);
    }

    bool settle() {
        return QTest::qWaitFor([this] { return form->ConnectionRunner().Idle(); }, kEndMs);
    }
};

// Runs the program's loop as main() does, until it is told to end; -1 when nothing ended it
// within the time a window takes to end.
int RunUntilEnded() {
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    bound.start(kEndMs + kConnectMs);
    return QCoreApplication::exec();
}

// Sends the signal once a modal box or dialog is up (or at once when none is wanted).
void SignalWhen(int signal, bool modalUp) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, signal, modalUp] {
        if (modalUp && !QApplication::activeModalWidget())
            return;
        poll->stop();
        poll->deleteLater();
        ::kill(::getpid(), signal);
    });
    poll->start(20);
}

// --- the real program, on Qt's VNC display, with a keyboard over the VNC protocol

// A VNC client that only types: enough of the protocol (version, no security, client and
// server init) to send key events to the program's focused window.
class VncKeyboard {
public:
    ~VncKeyboard() {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // A port nobody listens on now, for the program to listen on.
    static quint16 FreePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        quint16 port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }

    bool Connect(quint16 port, int timeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                return Handshake();
            ::close(fd_);
            fd_ = -1;
            QThread::msleep(50);
        }
        return false;
    }

    // Presses and releases the key, with the modifier held if one is given.
    bool Key(quint32 keysym, quint32 modifier = 0) {
        return (!modifier || KeyEvent(modifier, true)) && KeyEvent(keysym, true) && KeyEvent(keysym, false) &&
               (!modifier || KeyEvent(modifier, false));
    }

    static constexpr quint32 kEnd = 0xff57;
    static constexpr quint32 kReturn = 0xff0d;
    static constexpr quint32 kControl = 0xffe3;

private:
    bool Handshake() {
        QByteArray version = Receive(12);
        if (!version.startsWith("RFB ") || !Send(version))
            return false;
        if (version.startsWith("RFB 003.003")) {
            if (Receive(4) != QByteArray("\0\0\0\1", 4))
                return false;
        } else {
            const QByteArray count = Receive(1);
            if (count.size() != 1 || !Receive(static_cast<quint8>(count[0])).contains('\1') || !Send("\1") ||
                Receive(4) != QByteArray("\0\0\0\0", 4))
                return false;
        }
        // Shared; then the server's size, pixel format and name, which a keyboard ignores.
        if (!Send("\1"))
            return false;
        const QByteArray init = Receive(24);
        if (init.size() != 24)
            return false;
        const quint32 nameLength = quint32(quint8(init[20])) << 24 | quint32(quint8(init[21])) << 16 |
                                   quint32(quint8(init[22])) << 8 | quint8(init[23]);
        return Receive(static_cast<int>(nameLength)).size() == static_cast<int>(nameLength);
    }

    bool KeyEvent(quint32 keysym, bool down) {
        const char event[8] = {4,
                               static_cast<char>(down ? 1 : 0),
                               0,
                               0,
                               static_cast<char>(keysym >> 24),
                               static_cast<char>(keysym >> 16),
                               static_cast<char>(keysym >> 8),
                               static_cast<char>(keysym)};
        return Send(QByteArray(event, sizeof event));
    }

    bool Send(const QByteArray& bytes) {
        return ::send(fd_, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) ==
               bytes.size();
    }

    QByteArray Receive(int count) {
        QByteArray bytes;
        timeval wait{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        while (bytes.size() < count) {
            char buffer[256];
            const ssize_t got =
                ::recv(fd_, buffer, std::min<size_t>(sizeof buffer, size_t(count - bytes.size())), 0);
            if (got <= 0)
                break;
            bytes.append(buffer, static_cast<int>(got));
        }
        return bytes;
    }

    int fd_ = -1;
};

// The program as a user starts it, settings where the README puts them (the emulator's device
// offered), on Qt's VNC display so that keys can be typed into it; killed when the test leaves
// it running.
class RealProgram {
public:
    ~RealProgram() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        // Its error output only when it helps to tell why: the VNC display warns a lot.
        if (QTest::currentTestFailed())
            qInfo("the program's error output:\n%s", process.readAllStandardError().constData());
    }

    // Starts it and chooses the emulator's device in the port dialog; empty once the program
    // has read the whole sensor (readWhole) or has begun to read it, else what went wrong.
    QString StartConnected(EmulatorProcess& emulator, bool readWhole,
                           const QProcessEnvironment& extra = QProcessEnvironment()) {
        const QString program = QStringLiteral(KLT_CONFIG_PATH);
        if (!QFileInfo(program).isExecutable())
            return program + QStringLiteral(" is no program");
        if (!home.isValid() || !QDir(home.path()).mkpath(QStringLiteral("config/VQM")))
            return QStringLiteral("no home folder");
        QFile settings(home.filePath(QStringLiteral("config/VQM/Analog Programmer.conf")));
        if (!settings.open(QIODevice::WriteOnly))
            return QStringLiteral("no settings file");
        settings.write(
            QStringLiteral("[General]\nLanguage=0\nSerialDevices=%1\n").arg(emulator.devicePath()).toUtf8());
        settings.close();
        const quint16 port = VncKeyboard::FreePort();
        if (port == 0)
            return QStringLiteral("no free port for the display");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("vnc:size=1024x768:port=%1").arg(port));
        environment.insert(extra);
        process.setProcessEnvironment(environment);
        process.start(program, {});
        if (!process.waitForStarted())
            return process.errorString();

        // The port dialog lists Demo, then the emulator's device: End and Enter connect to it.
        // Keys that come before the dialog is up go nowhere, so they come again while the box
        // has heard nothing; the window's first poll follows a chosen port within
        // milliseconds, so keys meant for the dialog never reach the window.
        if (!keyboard.Connect(port, kConnectMs))
            return QStringLiteral("no VNC display to type on");
        const QDeadlineTimer chosen(kConnectMs);
        while (!emulator.log().contains(QLatin1String("RX ")) && !chosen.hasExpired()) {
            if (!keyboard.Key(VncKeyboard::kEnd) || !keyboard.Key(VncKeyboard::kReturn))
                return QStringLiteral("the keys did not reach the display");
            emulator.waitForLog(QStringLiteral("RX "), kKeysAgainMs);
        }
        // Connected: the whole sensor read (its MAC address last), and a poll after it; or,
        // for a test that interrupts it, a few registers into the read.
        const bool connected = QTest::qWaitFor(
            [&] {
                const QStringList frames = emulator.receivedSince(0);
                if (!readWhole)
                    return frames.contains(QStringLiteral("R 4"));
                const qsizetype read = frames.lastIndexOf(QStringLiteral("R 51"));
                return read >= 0 && frames.indexOf(QStringLiteral("R 25"), read) > read;
            },
            kConnectMs);
        return connected ? QString() : QStringLiteral("the program did not connect");
    }

    QTemporaryDir home;
    VncKeyboard keyboard;
    QProcess process;
};

// The longest time from one register's read frame to the next one's in the read of the whole
// sensor (registers 0, 1, 2, ...), in ms of the emulator's log; 0 before two of them came.
double LongestRegisterMs(const EmulatorProcess& emulator) {
    double longest = 0;
    double previousMs = -1;
    int previous = -2;
    for (const QString& line : emulator.logLines()) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() < 4 || words[1] != QLatin1String("RX") || words[2] != QLatin1String("R"))
            continue;
        const int address = words[3].toInt();
        const double atMs = words[0].toDouble() * 1000.0;
        if (address == previous + 1)
            longest = std::max(longest, atMs - previousMs);
        previous = address;
        previousMs = atMs;
    }
    return longest;
}

} // namespace

class TestHistoryWindowIntent : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    // A file of each test's own: a thread that opened records keeps its connection to the
    // file it wrote, so a file is never removed under it.
    QString History() const {
        return data_.filePath(
            QStringLiteral("history-%1-%2.sqlite")
                .arg(QLatin1String(QTest::currentTestFunction()),
                     QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), '_')));
    }

private slots:
    void initTestCase() {
        if (EmulatorProcess::program().isEmpty())
            QSKIP("this platform has no sensor emulator");
        // The backup folder and the program's history live here, never in the user's.
        qputenv("XDG_DATA_HOME", data_.path().toUtf8());
    }

    void init() { QDir(klt::BackupFolder()).removeRecursively(); }

    void cleanup() {
        klt::Messages::setResponder(nullptr);
        klt::Messages::setDialogResponder(nullptr);
    }

    // The first edit opens the record of the store that will make it permanent, in the file
    // before its first frame reaches the sensor; the EEPROM update closes that record as done,
    // and it is the session's one record.
    void edit_recordOpenBeforeItsFrame_storeClosesIt() {
        Recorder recorder({History(), {}}, QStringLiteral("klt-analog-config test"));
        QSignalSpy handled(recorder.TheWriter(), &Writer::Handled);
        Window window;
        const QString failure = window.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(ClosedRecords(History()).empty());

        std::mutex mutex;
        QStringList openAtFirstChange;
        bool seen = false;
        const QString history = History();
        window.frames.beforeChange = [&](std::uint8_t) {
            const std::lock_guard lock(mutex);
            if (!seen)
                openAtFirstChange = OpenActions(history);
            seen = true;
        };
        const qsizetype from = window.emulator.logLines().size();
        window.typeStartPoint(QStringLiteral("125"));
        QVERIFY(window.settle());
        {
            const std::lock_guard lock(mutex);
            QVERIFY2(seen, "no frame of the edit went out");
            QCOMPARE(openAtFirstChange, QStringList{Name(Action::Store)});
        }
        QVERIFY(window.emulator.waitForLog(QStringLiteral("RX W 1 "), kLogWaitMs));
        QVERIFY(window.emulator.receivedSince(from).contains(QStringLiteral("W 1")));
        // Edits are no records of their own: the one record stays open across them.
        QCOMPARE(OpenActions(History()), QStringList{Name(Action::Store)});
        QVERIFY(ClosedRecords(History()).empty());

        window.form->findChild<QPushButton*>(QStringLiteral("EEPROMUpdateButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 1, kEndMs);
        const std::vector<Record> records = ClosedRecords(History());
        QCOMPARE(records.size(), 1u);
        QCOMPARE(records[0].action, Action::Store);
        QCOMPARE(records[0].outcome, Outcome::Done);
        QVERIFY(records[0].before && records[0].after);
        QCOMPARE((*records[0].after)[klt::Function1StartReg], 125000);
        QVERIFY((*records[0].before)[klt::Function1StartReg] != 125000);
        QCOMPARE(OpenActions(History()), QStringList{});

        // Leaving now leaves nothing behind: no record, no backup.
        window.form.reset();
        QCOMPARE(handled.size(), 1);
        QVERIFY(BackupFiles().isEmpty());
    }

    // A sensor that comes back after a power cycle, through the disconnect warning's Update,
    // gets the pending changes written back: a download of its own, recorded as one, while
    // the edits' record stays open for the store that is still to come.
    void writeBackAfterTheWarning_isADownloadOfItsOwn() {
        Recorder recorder({History(), {}}, QStringLiteral("klt-analog-config test"));
        QSignalSpy handled(recorder.TheWriter(), &Writer::Handled);
        klt::test::MainFormRig rig(0, klt::test::MainFormRig::Port::Fake);
        klt::test::SupervisorWatch watch(rig);
        TMainForm& form = rig.form();
        QVERIFY(watch.connect());
        const std::int32_t before = rig.fake.sensor().workingRegister(klt::Function1StartReg);
        auto* field = form.findChild<QLineEdit*>(QStringLiteral("Function1MinPosition"));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral("125"));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(rig.settle());
        QVERIFY(form.ChangesPending);
        QCOMPARE(OpenActions(History()), QStringList{Name(Action::Store)});

        rig.fake.setBehaviour(klt::test::FakeSerial::Behaviour::Silent);
        for (int poll = 1; poll <= 3; ++poll)
            QVERIFY(watch.poll());
        watch.onWarning = [&](QDialog& dialog) {
            // Back after a power cycle: the box sleeps, the sensor has its EEPROM's values.
            rig.fake.setBehaviour(klt::test::FakeSerial::Behaviour::Sensor);
            rig.fake.box().sleep();
            rig.fake.sensor().setWorkingRegister(klt::Function1StartReg, before);
            return klt::test::SupervisorWatch::press(dialog, "UpdateButton");
        };
        QVERIFY(watch.poll());
        QCOMPARE(watch.warnings, 1);
        QCOMPARE(rig.fake.sensor().workingRegister(klt::Function1StartReg), 125000);

        QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 1, kEndMs);
        const std::vector<Record> records = ClosedRecords(History());
        QCOMPARE(records.size(), 1u);
        QCOMPARE(records[0].action, Action::Download);
        QCOMPARE(records[0].outcome, Outcome::Done);
        QVERIFY(records[0].fileName.empty());
        QVERIFY(records[0].before && records[0].after);
        QCOMPARE((*records[0].before)[klt::Function1StartReg], before);
        QCOMPARE((*records[0].after)[klt::Function1StartReg], 125000);
        QCOMPARE(OpenActions(History()), QStringList{Name(Action::Store)});
    }

    // Quit without storing: the edits' record is closed as not stored, saying that the
    // changes stay in the sensor's working registers until it is switched off.
    void quitWithoutStoring_recordClosedNotStored() {
        Recorder recorder({History(), {}}, QStringLiteral("klt-analog-config test"));
        QSignalSpy handled(recorder.TheWriter(), &Writer::Handled);
        klt::test::MainFormRig rig(0, klt::test::MainFormRig::Port::Fake);
        {
            klt::test::SupervisorWatch watch(rig);
            QVERIFY(watch.connect());
        }
        TMainForm& form = rig.form();
        auto* field = form.findChild<QLineEdit*>(QStringLiteral("Function1MinPosition"));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral("125"));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(rig.settle());
        QStringList asked;
        klt::Messages::setResponder([&asked](const klt::Messages::Request& request) {
            asked << request.text;
            return request.buttons == klt::Messages::Buttons::YesNoCancel ? QMessageBox::No : QMessageBox::Ok;
        });
        QVERIFY(form.close());
        QCOMPARE(asked.size(), 1);
        QCOMPARE(handled.size(), 0);
        rig.closeForm();

        QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 1, kEndMs);
        const std::vector<Record> records = ClosedRecords(History());
        QCOMPARE(records.size(), 1u);
        QCOMPARE(records[0].action, Action::Store);
        QCOMPARE(records[0].outcome, Outcome::NotStored);
        const QString message = QString::fromStdString(records[0].message);
        QVERIFY2(message.contains(QLatin1String("working registers until it is switched off")),
                 qPrintable(message));
        QVERIFY(records[0].after && (*records[0].after)[klt::Function1StartReg] == 125000);
        QCOMPARE(OpenActions(History()), QStringList{});
        QVERIFY(BackupFiles().isEmpty());
    }

    // Another sensor answers where the edits were pending: they stay unstored in the sensor
    // that went away, and its record says so, naming the file that keeps them.
    void anotherSensorAnswers_recordClosedNotStoredNamingTheKeptFile() {
        Recorder recorder({History(), {}}, QStringLiteral("klt-analog-config test"));
        QSignalSpy handled(recorder.TheWriter(), &Writer::Handled);
        klt::test::MainFormRig rig(0, klt::test::MainFormRig::Port::Fake);
        klt::test::SupervisorWatch watch(rig);
        TMainForm& form = rig.form();
        QVERIFY(watch.connect());
        auto* field = form.findChild<QLineEdit*>(QStringLiteral("Function1MinPosition"));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral("125"));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(rig.settle());
        QCOMPARE(OpenActions(History()), QStringList{Name(Action::Store)});

        rig.fake.setBehaviour(klt::test::FakeSerial::Behaviour::Silent);
        QVERIFY(watch.poll());
        rig.fake.setBehaviour(klt::test::FakeSerial::Behaviour::Sensor);
        rig.fake.sensor().setWorkingRegister(klt::FactoryNumberReg, 12345678);
        QVERIFY(watch.poll()); // the security bit again
        QVERIFY(watch.poll());
        QVERIFY(form.SensorConnected && !form.ChangesPending);

        QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 1, kEndMs);
        const QStringList kept = BackupFiles();
        QCOMPARE(kept.size(), 1);
        const std::vector<Record> records = ClosedRecords(History());
        QCOMPARE(records.size(), 1u);
        QCOMPARE(records[0].action, Action::Store);
        QCOMPARE(records[0].outcome, Outcome::NotStored);
        const QString message = QString::fromStdString(records[0].message);
        QVERIFY2(message.contains(QDir::toNativeSeparators(QDir(klt::BackupFolder()).filePath(kept.first()))),
                 qPrintable(message));
        // The sensor the changes were made for, not the one that answers now.
        QVERIFY(records[0].factoryNumber && *records[0].factoryNumber != 12345678);
        QVERIFY(records[0].after && (*records[0].after)[klt::Function1StartReg] == 125000);
        QCOMPARE(OpenActions(History()), QStringList{});
    }

    // The real signal, as the system sends it, with the handler main() installs: whatever
    // box or dialog is up closes, the changes the sensor holds unstored go into the backup
    // folder, their record is closed as not stored naming that file, and the program's loop
    // ends with 0.
    void signalAfterEdit_keepsChangesAndClosesTheRecordNotStored_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("modal"); // what is up when the signal comes
        QTest::newRow("SIGTERM, nothing up") << int(SIGTERM) << QString();
        QTest::newRow("SIGHUP, the quit question up") << int(SIGHUP) << QStringLiteral("quit");
        QTest::newRow("SIGTERM, File > Open up") << int(SIGTERM) << QStringLiteral("open");
    }
    void signalAfterEdit_keepsChangesAndClosesTheRecordNotStored() {
        QFETCH(int, signal);
        QFETCH(QString, modal);
        {
            Recorder recorder({History(), {}}, QStringLiteral("klt-analog-config test"));
            Window window;
            const QString failure = window.start();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            klt::EndOnTerminationSignals(*qApp);
            // The writes of the last keys may still be on their way when the signal comes.
            window.typeStartPoint(QStringLiteral("125"));
            TMainForm* form = window.form.get();
            if (modal == QLatin1String("quit")) {
                // The question comes only once the sensor has taken a change.
                QVERIFY(window.settle());
                QVERIFY(form->ChangesPending);
                QTimer::singleShot(0, form, [form] { form->close(); });
            } else if (modal == QLatin1String("open"))
                QTimer::singleShot(0, form, [form] { form->FileOpen(); });
            SignalWhen(signal, !modal.isEmpty());
            QCOMPARE(RunUntilEnded(), 0);
            QVERIFY(!QApplication::activeModalWidget());
            QVERIFY2(window.emulator.countInLog(QStringLiteral("RX W 1 00 01 E8 48")) > 0,
                     "the last text did not reach the sensor before the end");
        }

        const QStringList backups = BackupFiles();
        QCOMPARE(backups.size(), 1);
        const QString backup = QDir(klt::BackupFolder()).filePath(backups.first());
        const klt::ParameterFileRead read =
            klt::OpenParameterFile(QFileInfo(backup).filesystemAbsoluteFilePath());
        QCOMPARE(read.problem, klt::ReadProblem::None);
        QCOMPARE(read.contents.registers[klt::Function1StartReg], 125000);

        const std::vector<Record> records = ClosedRecords(History());
        QCOMPARE(records.size(), 1u);
        QCOMPARE(records[0].action, Action::Store);
        QCOMPARE(records[0].outcome, Outcome::NotStored);
        const QString message = QString::fromStdString(records[0].message);
        QVERIFY2(message.contains(QDir::toNativeSeparators(backup)), qPrintable(message));
        QVERIFY2(message.contains(QLatin1String(signal == SIGHUP ? "SIGHUP" : "SIGTERM")),
                 qPrintable(message));
        QVERIFY(records[0].after && (*records[0].after)[klt::Function1StartReg] == 125000);
        QCOMPARE(OpenActions(History()), QStringList{});
    }

    // A store under way when the signal comes is never cut off: it ends, its record says
    // done, nothing is left pending to keep, and then the program goes.
    void signalDuringStore_storeEndsFirst() {
        {
            Recorder recorder({History(), {}}, QStringLiteral("klt-analog-config test"));
            Window window;
            const QString failure = window.start();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            klt::EndOnTerminationSignals(*qApp);
            window.typeStartPoint(QStringLiteral("125"));
            QVERIFY(window.settle());
            std::atomic<bool> sent{false};
            window.frames.beforeChange = [&sent](std::uint8_t address) {
                if (address == klt::proto::StoreEepromAddress && !sent.exchange(true))
                    ::kill(::getpid(), SIGTERM);
            };
            auto* update = window.form->findChild<QPushButton*>(QStringLiteral("EEPROMUpdateButton"));
            QTimer::singleShot(0, update, &QPushButton::click);
            QCOMPARE(RunUntilEnded(), 0);
            QVERIFY(sent);
            QVERIFY(!window.form->ChangesPending);
        }
        const std::vector<Record> records = ClosedRecords(History());
        QCOMPARE(records.size(), 1u);
        QCOMPARE(records[0].action, Action::Store);
        QCOMPARE(records[0].outcome, Outcome::Done);
        QVERIFY(BackupFiles().isEmpty());
        QCOMPARE(OpenActions(History()), QStringList{});
    }

    // The program as a user starts it, settings where the README puts them, connected to the
    // emulator through the port dialog, then ended by the system: exit code 0 soon, no
    // process left, the port free again, and a session without edits leaves no record.
    void realProgram_endsCleanlyOnSignal_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("dialogUp");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
        QTest::newRow("SIGTERM with File > Open up") << int(SIGTERM) << true;
    }
    void realProgram_endsCleanlyOnSignal() {
        QFETCH(int, signal);
        QFETCH(bool, dialogUp);
        EmulatorProcess emulator;
        QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
        RealProgram program;
        const QString failure = program.StartConnected(emulator, true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QProcess& process = program.process;
        VncKeyboard& keyboard = program.keyboard;
        QTemporaryDir& home = program.home;
        if (dialogUp) {
            QVERIFY(keyboard.Key('o', VncKeyboard::kControl));
            // The dialog holds the polls off while it is up: two seconds without one.
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             const qsizetype polls = emulator.countInLog(QStringLiteral("RX R 25"));
                             QTest::qWait(2200);
                             return emulator.countInLog(QStringLiteral("RX R 25")) == polls;
                         },
                         kConnectMs),
                     "File > Open did not come up");
        }

        const qint64 pid = process.processId();
        QVERIFY(::kill(static_cast<pid_t>(pid), signal) == 0);
        QVERIFY2(process.waitForFinished(kEndMs), "the program did not end");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH);

        // Nothing was changed, so nothing changing went to the box and nothing is recorded.
        for (const QString& frame : emulator.receivedSince(0))
            QVERIFY2(!frame.startsWith(QLatin1String("W ")) || frame == QLatin1String("W 64") ||
                         frame == QLatin1String("W 65"),
                     qPrintable(frame));
        const QString history = home.filePath(QStringLiteral("data/VQM/Analog Programmer/history.sqlite"));
        if (QFileInfo::exists(history)) {
            QVERIFY(ClosedRecords(history).empty());
            QCOMPARE(OpenActions(history), QStringList{});
        }
        // The program let go of the port: it opens again, exclusively.
        QVERIFY(klt::platformSerialFactory().open(emulator.devicePath().toStdString()) != nullptr);
    }

    // Closed, or ended by the system, while it reads a sensor that just connected: the read
    // stops at the register on the wire, the box hears the program leave (the RTS pulse), and
    // the process is gone soon after, not once all 42 registers are in.
    void realProgram_endsSoonWhileConnecting_data() {
        QTest::addColumn<bool>("byKeys");
        QTest::newRow("File > Quit (Ctrl+Q)") << true;
        QTest::newRow("SIGTERM") << false;
    }
    void realProgram_endsSoonWhileConnecting() {
        QFETCH(bool, byKeys);
        // After the register on the wire: the goodbye's pulse and the end of the process.
        constexpr double kEndAfterRegisterMs = 200;
        constexpr double kRtsPulseMs = klt::proto::kRtsPulseMs;
        EmulatorProcess emulator;
        QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
        QTemporaryDir logs;
        const QString rtsLog = logs.filePath(QStringLiteral("rts.log"));
        QProcessEnvironment preload;
        preload.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KLT_RTSWATCH_PATH));
        preload.insert(QStringLiteral("KLT_RTS_LOG"), rtsLog);
        RealProgram program;
        const QString failure = program.StartConnected(emulator, false, preload);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const auto now = [] {
            return std::chrono::duration<double, std::milli>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
        const double asked = now();
        if (byKeys)
            QVERIFY(program.keyboard.Key('q', VncKeyboard::kControl));
        else
            QVERIFY(::kill(static_cast<pid_t>(program.process.processId()), SIGTERM) == 0);
        QVERIFY2(program.process.waitForFinished(kEndMs), "the program did not end");
        const double ended = now();
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);

        // The read broke off: the sensor's identity, read after the 42 registers, was never asked.
        QTest::qWait(kLogWaitMs / 4);
        const QStringList frames = emulator.receivedSince(0);
        QVERIFY2(!frames.contains(QStringLiteral("R 51")), qPrintable(frames.join(", ")));
        const double registerMs = LongestRegisterMs(emulator);
        QVERIFY(registerMs > 0);

        // The goodbye: RTS raised for its pulse and dropped, after the end was asked for.
        QFile rts(rtsLog);
        QVERIFY2(rts.open(QIODevice::ReadOnly), "the program never touched RTS");
        QList<std::pair<QString, double>> pulses;
        for (const QByteArray& line : rts.readAll().split('\n'))
            if (const QList<QByteArray> words = line.split(' '); words.size() == 2)
                pulses.push_back({QString::fromLatin1(words[0]), words[1].toDouble()});
        QVERIFY(pulses.size() >= 2);
        QCOMPARE(pulses[pulses.size() - 2].first, QStringLiteral("RTS+"));
        QCOMPARE(pulses.last().first, QStringLiteral("RTS-"));
        QVERIFY2(pulses[pulses.size() - 2].second >= asked - 1,
                 "the last RTS pulse came before the end was asked");
        QVERIFY(pulses.last().second - pulses[pulses.size() - 2].second >= kRtsPulseMs - 1);

        qInfo("ended %.0f ms after it was asked to; a register took up to %.0f ms", ended - asked,
              registerMs);
        QVERIFY2(ended - asked <= registerMs + kEndAfterRegisterMs,
                 qPrintable(QStringLiteral("ended %1 ms after it was asked to, a register took up to %2 ms")
                                .arg(ended - asked)
                                .arg(registerMs)));
    }
};

QTEST_MAIN(TestHistoryWindowIntent)
#include "tst_history_window_intent.moc"
