// stall-bench: the longest time the real window's event loop went without handling events,
// against the sensor emulator, while the user connects, types and commits, stores, downloads, runs the
// sensor test and waits on a silent box. A second process, idle, measures its own gaps the same
// way over the same time: a gap of the window that falls into a pause of that reference is the
// machine's, not the window's, and is shown apart. The history is kept meanwhile, as in the
// program.
#include "app/MainForm.h"
#include "app/station/StationForm.h"
#include "bench/BenchEmulator.h"
#include "connectionthread/ConnectionThread.h"
#include "files/ParameterFile.h"
#include "history/Recorder.h"
#include "model/FactorySensor.h"
#include "model/RegisterMap.h"
#include "widgets/Messages.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Both processes ask for their turn this often; a gap is the time beyond it.
constexpr double kTickMs = 5;
// The reference's own pauses at or above this long excuse a gap of the window over them.
constexpr double kMachinePauseMs = 20;
constexpr double kGoalMs = 50;

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Gap {
    double start;
    double end;
    double length() const { return end - start; }
};

// The reference: a process that does nothing but wait kTickMs at a time, for seconds.
int RunReference(double seconds) {
    const double until = NowMs() + seconds * 1000;
    double last = NowMs();
    while (last < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int>(kTickMs * 1000)));
        const double now = NowMs();
        if (now - last - kTickMs > 1) {
            std::printf("%.3f %.3f\n", last + kTickMs, now);
            std::fflush(stdout);
        }
        last = now;
    }
    return 0;
}

std::vector<Gap> ReadGaps(const QByteArray& text) {
    std::vector<Gap> gaps;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() == 2)
            gaps.push_back({fields[0].toDouble(), fields[1].toDouble()});
    }
    return gaps;
}

struct Phase {
    std::string name;
    double start = 0;
    double end = 0;
    std::string note;
};

// Keeps the loop's turns on the window's thread.
class GapMeter : public QObject {
public:
    GapMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(static_cast<int>(kTickMs));
        connect(&timer_, &QTimer::timeout, this, [this] {
            const double now = NowMs();
            if (now - last_ - kTickMs > 1)
                gaps.push_back({last_ + kTickMs, now});
            last_ = now;
        });
    }
    void start() {
        last_ = NowMs();
        timer_.start();
    }
    std::vector<Gap> gaps;

private:
    QTimer timer_;
    double last_ = 0;
};

// Handles the window's events for up to 10 ms, asleep while none come (a timed processEvents
// returns at once when nothing is queued and would keep a core busy).
void Sleep10() {
    QEventLoop wait;
    QTimer::singleShot(10, &wait, &QEventLoop::quit);
    wait.exec();
}

// Runs the event loop until ready() or the time is up; false when the time ran out.
bool WaitFor(const std::function<bool()>& ready, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        Sleep10();
    }
    return true;
}

void Pause(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        Sleep10();
}

void usage() {
    std::puts("Usage: stall-bench\n"
              "Starts the sensor emulator and the configurator's window off screen, then connects,\n"
              "types 40 keys into an output field at 10 a second (a digit, Enter, Backspace, Enter,\n"
              "by turns: each Enter sends the value), stores, downloads, runs the sensor\n"
              "test for 5 s and waits 10 s on a silent box. Prints, for each, the longest time the\n"
              "window's event loop went without handling events, the longest pause an idle process\n"
              "beside it saw, and the window's own longest stall (its gaps outside those pauses).\n"
              "Goal: 50 ms.");
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--reference")
        return RunReference(std::atof(argv[2]));
    if (argc > 1) {
        usage();
        return std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h" ? 0 : 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    klt::bench::Emulator emulator;
    std::string device;
    if (!emulator.start(true, {}, device)) {
        std::fprintf(stderr, "stall-bench: the sensor emulator did not start\n");
        return 1;
    }

    // The reference runs over the whole bench; its gaps are read once it is ended.
    QProcess reference;
    reference.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--reference"), QStringLiteral("600")});
    if (!reference.waitForStarted()) {
        std::fprintf(stderr, "stall-bench: the reference process did not start\n");
        return 1;
    }

    QTemporaryDir home;
    // The history is kept, as in the program, in a file of the bench's own: the store and
    // the download are recorded while the window is measured.
    klt::history::Recorder recorder({home.filePath(QStringLiteral("history.sqlite")), QString()},
                                    QStringLiteral("stall-bench"));
    const QString ini = home.filePath(QStringLiteral("settings.ini"));
    QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("Language"), 0);
    klt::AppServices services;
    services.openSettings = [ini] { return std::make_unique<QSettings>(ini, QSettings::IniFormat); };
    services.settingsFile = [ini] { return ini; };
    const QString devicePath = QString::fromStdString(device);
    services.candidateDevices = [devicePath] { return QStringList{devicePath}; };
    services.showSplash = false;
    // Every message box answers itself: the bench measures the window, not a person.
    klt::Messages::setResponder([](const klt::Messages::Request&) { return QMessageBox::Yes; });
    klt::Messages::setDialogResponder([devicePath](QDialog& dialog) {
        if (dialog.objectName() == QLatin1String("TComPortSelectForm")) {
            auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ComListe"));
            const QList<QListWidgetItem*> found = list->findItems(devicePath, Qt::MatchExactly);
            if (!found.isEmpty())
                list->setCurrentItem(found.first());
            dialog.findChild<QPushButton*>(QStringLiteral("Connect"))->click();
        }
        return dialog.result();
    });

    GapMeter meter;
    meter.start();
    std::vector<Phase> phases;
    const auto phase = [&](const std::string& name, const std::function<std::string()>& work) {
        Pause(300);
        Phase p{name, NowMs(), 0, {}};
        p.note = work();
        p.end = NowMs();
        phases.push_back(p);
    };

    TMainForm form(services);
    klt::ConnectionThread& connection = form.ConnectionRunner();
    const auto idle = [&] { return connection.Idle(); };

    phase("connect with full read", [&] {
        form.show();
        return WaitFor([&] { return form.SensorConnected && connection.Idle(); }, 30000) ? ""
                                                                                         : "did not connect";
    });

    phase("40 keys at 10/s, every other one Enter", [&] {
        auto* field = form.findChild<QLineEdit*>(QStringLiteral("Output1StartOut"));
        if (!field)
            return std::string("no field");
        field->setFocus();
        field->setCursorPosition(field->text().size());
        double slowestKeyMs = 0;
        double lastKey = 0;
        for (int key = 0; key < 40; ++key) {
            const bool enter = key % 2 == 1;
            const bool add = key % 4 == 0;
            const Qt::Key code = enter ? Qt::Key_Return : add ? Qt::Key_5 : Qt::Key_Backspace;
            const QString text = enter ? QStringLiteral("\r") : add ? QStringLiteral("5") : QString();
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
            QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
            const double before = NowMs();
            QApplication::sendEvent(field, &press);
            lastKey = NowMs();
            slowestKeyMs = std::max(slowestKeyMs, lastKey - before);
            QApplication::sendEvent(field, &release);
            Pause(100);
        }
        WaitFor(idle, 30000);
        const double lastWriteMs = NowMs() - lastKey;
        // The sensor has the burst's last value once the writes its Enter asked for are over:
        // one output edit (four writes) from the key at the soonest, or the 100 ms pause after
        // the key if that were longer. The exchange on the wire at the key cannot be cut, so up
        // to one more exchange may come first.
        const double exchangeMs = klt::bench::WriteExchangeMs(true);
        const double floorMs = std::max(100.0, 4 * exchangeMs);
        char note[200];
        std::snprintf(note, sizeof note,
                      "slowest key %.1f ms; last value in the sensor %.0f ms after the last Enter "
                      "(floor %.0f ms, and up to %.0f ms more for the exchange on the wire)",
                      slowestKeyMs, lastWriteMs, floorMs, exchangeMs);
        return std::string(note);
    });

    phase("EEPROM update", [&] {
        form.MarkChangesPending();
        auto* update = form.findChild<QPushButton*>(QStringLiteral("EEPROMUpdateButton"));
        QTimer::singleShot(0, update, &QPushButton::click);
        return WaitFor([&] { return !form.ChangesPending && connection.Idle(); }, 30000) ? ""
                                                                                         : "did not store";
    });

    phase("download of a file (42 writes)", [&] {
        klt::FileRegisters registers{};
        for (std::size_t reg = 0; reg < registers.size(); ++reg)
            registers[reg] = form.Image()[reg].value;
        bool written = false;
        connection.Post("download",
                        [&written, registers](klt::Connection& c) { written = c.Download(registers); });
        return WaitFor(idle, 30000) && written ? "" : "download failed";
    });

    phase("sensor test, 5 s", [&] {
        QTimer::singleShot(5000, &form, [&form] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->objectName() == QLatin1String("TSensorTestDlg"))
                    QMetaObject::invokeMethod(widget, "QuitClick");
        });
        form.TestSensorClick();
        return std::string();
    });

    phase("10 s with a silent box", [&] {
        emulator.command("silent");
        Pause(10000);
        emulator.command("awake");
        return std::string();
    });

    phase("production station, four panels running", [&] {
        // Four more boxes, each with a sensor on it; the station's window programs them all at
        // once over the main window, which keeps polling its own box.
        std::vector<std::unique_ptr<klt::bench::Emulator>> boxes;
        QStringList ports;
        for (int box = 0; box < 4; ++box) {
            boxes.push_back(std::make_unique<klt::bench::Emulator>());
            std::string path;
            if (!boxes.back()->start(true, {}, path))
                return std::string("a box did not start");
            boxes.back()->command("insert " + std::to_string(41000000 + box));
            ports << QString::fromStdString(path);
        }
        klt::RegisterValues values = klt::FactorySensorRegisters();
        values[klt::LengthReg] = 1250;
        klt::FileRegisters registers{};
        std::copy(values.begin(), values.end(), registers.begin());
        const auto built = klt::BuildParameterFile("bench", {2026, 12, 14}, registers);
        const QString filePath = QDir(home.path()).filePath(QStringLiteral("batch.vqm"));
        QFile out(filePath);
        if (!out.open(QIODevice::WriteOnly))
            return std::string("cannot write the batch file");
        out.write(reinterpret_cast<const char*>(built.bytes.data()), static_cast<qint64>(built.bytes.size()));
        out.close();
        std::string why;
        auto file = klt::station::LoadBatchFile(filePath.toStdString(), why);
        if (!file)
            return why;
        TStationForm station(std::move(*file), ports, 0, &form);
        station.show();
        station.StartStation();
        const bool done =
            WaitFor([&] { return station.Count().passed + station.Count().failed >= 4; }, 60000);
        const klt::station::Counters counters = station.Count();
        station.close();
        WaitFor([&] { return !station.isVisible(); }, 10000);
        char note[120];
        std::snprintf(note, sizeof note, "%d passed, %d failed%s", counters.passed, counters.failed,
                      done ? "" : "; the four sensors did not all end");
        return std::string(note);
    });

    const std::vector<Gap> windowGaps = meter.gaps;
    form.close();
    reference.kill();
    reference.waitForFinished();
    const std::vector<Gap> referenceGaps = ReadGaps(reference.readAllStandardOutput());

    const auto machinePause = [&](const Gap& gap) {
        return std::any_of(referenceGaps.begin(), referenceGaps.end(), [&](const Gap& ref) {
            return ref.length() >= kMachinePauseMs && ref.start < gap.end && gap.start < ref.end;
        });
    };

    std::printf("%-40s %10s %10s %10s\n", "", "window", "reference", "own");
    double worstOwn = 0;
    for (const Phase& p : phases) {
        double window = 0;
        double own = 0;
        double ref = 0;
        for (const Gap& gap : windowGaps) {
            if (gap.end < p.start || gap.start > p.end)
                continue;
            window = std::max(window, gap.length());
            if (!machinePause(gap))
                own = std::max(own, gap.length());
        }
        for (const Gap& gap : referenceGaps)
            if (gap.end >= p.start && gap.start <= p.end)
                ref = std::max(ref, gap.length());
        worstOwn = std::max(worstOwn, own);
        std::printf("%-40s %7.1f ms %7.1f ms %7.1f ms%s\n", p.name.c_str(), window, ref, own,
                    own > kGoalMs ? "  over the goal" : "");
        if (!p.note.empty())
            std::printf("    %s\n", p.note.c_str());
    }
    std::printf("longest stall of the window's own: %.1f ms (goal %.0f ms)\n", worstOwn, kGoalMs);
    return 0;
}
