// edit-bench: how long the Enter that commits a value typed into an output's start field keeps
// the user waiting, from the key to the return of its handler (four register writes, the value
// in the sensor), over the real serial code against the sensor emulator, next to the time the
// protocol itself needs for those writes; and what the keys before it cost, which write
// nothing. --write-while-typing measures every key writing instead.
#include "bench/BenchEmulator.h"
#include "connection/Connection.h"
#include "link/AnalogCom.h"
#include "link/LinkOwner.h"
#include "link/Protocol.h"
#include "pages/OutputPage.h"
#include "pages/PageHost.h"
#include "tools/boxmodel/EmulatorTiming.h"
#include "widgets/FieldExit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace proto = klt::proto;
namespace emu = klt::emu;

// The writes of one start or end edit: registers 4, 5, 8 and 9.
constexpr int kWritesPerKeystroke = 4;

// A page host with nothing behind it but the link: no window, no poll. The edit's writes run
// at once, as the connection runs them on its own thread.
class BenchHost final : public klt::PageHost, private klt::ConnectionListener {
public:
    explicit BenchHost(klt::TAnalogCom& com) : com_(com) { owner_.SetLink(&com); }

    bool updating = false;
    int refused = 0;
    int edits = 0;

    bool UpdatingControls() const override { return updating; }
    std::uint8_t Language() const override { return 0; }
    bool SensorConnected() const override { return true; }
    klt::ParameterImageCells* EditedImage() override { return &com_.ParameterImage; }
    void Edit(std::string what, klt::Connection::ImageChange change, std::vector<int> registers,
              std::function<void()> then) override {
        ++edits;
        connection_.WriteEdit(what, change, registers);
        if (then)
            then();
    }
    void WriteSpecial(std::string what, std::uint8_t address, std::int32_t value) override {
        connection_.WriteSpecial(what, address, value);
    }
    void Run(std::string, std::function<void(klt::Connection&)> work) override { work(connection_); }
    void SetMissedPolls(std::uint32_t) override {}
    void PausePolling() override {}
    void ResumePolling() override {}
    void RememberFactoryNumber(std::int32_t) override {}

private:
    void WriteRefused() override { ++refused; }

    klt::TAnalogCom& com_;
    klt::LinkOwner owner_;
    klt::Connection connection_{owner_, this};
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

// One key press and release, as the keyboard delivers it; returns the milliseconds until the
// press was handled, which is when the field's handler has returned.
double keystrokeMs(QLineEdit* field, Qt::Key key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    const auto start = std::chrono::steady_clock::now();
    QApplication::sendEvent(field, &press);
    const auto end = std::chrono::steady_clock::now();
    QApplication::sendEvent(field, &release);
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void usage() {
    std::puts("Usage: edit-bench [--runs N] [--no-wire-delay] [--write-while-typing] [--log FILE]\n"
              "Starts the sensor emulator beside this program, connects to it through the serial\n"
              "link on the real clock, and types into the start field of output 1 a digit, Enter,\n"
              "Backspace, Enter, by turns: each Enter writes registers 4, 5, 8 and 9, the other keys\n"
              "nothing. Prints the median time from Enter to handler's return (the value in the\n"
              "sensor) next to the protocol's floor for four writes; the last line is the ratio.\n"
              "--write-while-typing: no Enter, every key writes, as with the menu item on.\n"
              "--log FILE keeps the emulator's traffic log, to see where time went.");
}

} // namespace

int main(int argc, char** argv) {
    // The page needs no screen; it only has to exist.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int runs = 20;
    bool wireDelay = true;
    bool writeWhileTyping = false;
    QString logPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--no-wire-delay") {
            wireDelay = false;
        } else if (arg == "--write-while-typing") {
            writeWhileTyping = true;
        } else if (arg == "--log" && i + 1 < argc) {
            logPath = QString::fromLocal8Bit(argv[++i]);
        } else {
            usage();
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }

    QProcess emulator;
    QStringList arguments;
    if (!wireDelay)
        arguments << QStringLiteral("--no-wire-delay");
    if (!logPath.isEmpty())
        arguments << QStringLiteral("--log") << logPath;
    emulator.start(QCoreApplication::applicationDirPath() + QStringLiteral("/sensor-emulator"), arguments);
    if (!emulator.waitForStarted() || !emulator.waitForReadyRead()) {
        std::fprintf(stderr, "edit-bench: cannot start the sensor emulator\n");
        return 1;
    }
    while (!emulator.canReadLine() && emulator.waitForReadyRead()) {
    }
    const std::string device = emulator.readLine().trimmed().toStdString();

    klt::TAnalogCom com;
    std::int32_t code = proto::kCommandValue;
    if (!com.OpenDevice(device, proto::kBaud, proto::kTimeoutMs) || !com.WakeProgrammer() ||
        !com.WriteRegister(proto::SecurityBitAddress, code) || !com.ReadAll()) {
        std::fprintf(stderr, "edit-bench: the emulator on %s did not answer\n", device.c_str());
        return 1;
    }

    klt::SetWriteWhileTyping(writeWhileTyping);
    BenchHost host(com);
    TOutputPage page(host, 1);
    QLineEdit* start = page.StartOut();
    host.updating = true;
    start->setText(QStringLiteral("4000"));
    page.EndOut()->setText(QStringLiteral("20000"));
    host.updating = false;
    start->setCursorPosition(static_cast<int>(start->text().size()));

    // A digit and its removal, by turns: every key changes the text. Committed, each Enter
    // writes; writing while typing, every key does.
    std::vector<double> times;
    std::vector<double> typedKeys;
    for (int run = 0; run < runs; ++run) {
        for (const auto& [key, text] :
             {std::pair{Qt::Key_5, QStringLiteral("5")}, std::pair{Qt::Key_Backspace, QString()}}) {
            const double keyMs = keystrokeMs(start, key, text);
            if (writeWhileTyping) {
                times.push_back(keyMs);
                continue;
            }
            typedKeys.push_back(keyMs);
            times.push_back(keystrokeMs(start, Qt::Key_Return, QStringLiteral("\r")));
        }
    }
    com.Close();
    emulator.terminate();
    emulator.waitForFinished();

    if (host.refused) {
        std::fprintf(stderr, "edit-bench: %d keystrokes had a write refused\n", host.refused);
        return 1;
    }
    if (host.edits != static_cast<int>(times.size())) {
        std::fprintf(stderr, "edit-bench: %d edits for %zu writing keys\n", host.edits, times.size());
        return 1;
    }
    const double measured = median(times);
    const double floor = kWritesPerKeystroke * klt::bench::WriteExchangeMs(wireDelay);
    const double fullTimeoutFloor = kWritesPerKeystroke * klt::bench::FullTimeoutWriteExchangeMs(wireDelay);
    if (!typedKeys.empty())
        std::printf("typed key in Output1StartOut, no write: median %.3f ms (max %.3f), %zu keys\n",
                    median(typedKeys), *std::max_element(typedKeys.begin(), typedKeys.end()),
                    typedKeys.size());
    std::printf("%s in Output1StartOut, %d writes (%s wire time), %zu keys:\n",
                writeWhileTyping ? "keystroke, writing while typing," : "Enter to the value in the sensor",
                kWritesPerKeystroke, wireDelay ? "with" : "without", times.size());
    std::printf("  median %.1f ms (min %.1f, max %.1f); protocol floor %.1f ms\n", measured,
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                floor);
    std::printf("  waiting out every acknowledgement's time-out instead: floor %.1f ms\n", fullTimeoutFloor);
    std::printf("ratio %.3f\n", measured / floor);
    return 0;
}
