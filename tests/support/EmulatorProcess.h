#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace klt::test {

// EmulatorProcess: the sensor emulator as a child process, for tests that need a real serial
// device with a programmer box behind it.
//
//     klt::test::EmulatorProcess emulator;
//     QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
//     com.OpenDevice(emulator.devicePath().toStdString(), klt::proto::kBaud, klt::proto::kTimeoutMs);
//     QVERIFY2(emulator.command("nak 26"), qPrintable(emulator.errorString()));
//     QVERIFY(emulator.log().contains("RX W 26"));
//
// Each instance works in a temporary folder of its own, removed with it: the device is opened
// through a link there (devicePath(), the same path across "unplug"/"replug" and restarts),
// the traffic log is written there and, unless Settings::statePath says otherwise, the state
// file. restart() stops the emulator and starts it again with the same settings, which is a
// power cycle of the sensor. The destructor stops a running emulator.
class EmulatorProcess {
public:
    struct Settings {
        QStringList faults;     // commands applied at start (--fault)
        bool wireDelay = true;  // false: --no-wire-delay
        double ackDelayMs = -1; // --ack-delay; below 0: the box's own delay
        QString statePath;      // empty: a state file in the temporary folder
    };

    EmulatorProcess();
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // The emulator binary of this build; empty where there is none (Windows).
    static QString program();

    bool start(const Settings& settings);
    bool start() { return start(Settings{}); }
    bool restart();
    // Asks the emulator to stop (SIGTERM) and waits; true when it ended cleanly.
    bool stop(int timeoutMs = 5000);
    bool isRunning() const;

    // Sends one command line and waits for its answer; true when the answer starts with "ok".
    bool command(const QString& line, QString* answer = nullptr, int timeoutMs = 5000);

    QString devicePath() const;                  // the link; open this one
    QString ptyPath() const { return ptyPath_; } // the device behind it right now
    QString statePath() const;
    QString logPath() const;
    QString log() const;
    QStringList logLines() const;
    // Lines of the log that contain the text.
    int countInLog(const QString& text) const;
    // The frames the box received from log line `from` on, as "R 25" and "W 26", or with the
    // value a write carried ("W 26 1300"). A frame sent once more because its answer went
    // astray counts once: on a busy machine any answer may be missed once, and what a test
    // asserts is the exchanges the program meant. The wake-up frame is the exception, as it
    // is sent up to thirty times on purpose.
    enum class WriteValues { Left, Shown };
    QStringList receivedSince(qsizetype from, WriteValues values = WriteValues::Left) const;
    bool waitForLog(const QString& text, int timeoutMs = 2000) const;
    // What the emulator printed on its error output since it was last started.
    QString standardError();
    QString errorString() const { return error_; }

private:
    bool readLine(QString& line, int timeoutMs);
    QStringList arguments() const;

    // In memory where the system offers it: right after a build the disk can hold a writer
    // back for longer than the link waits for an answer, and the emulator logs every frame.
    static QString folderTemplate();
    QTemporaryDir folder_{folderTemplate()};
    Settings settings_;
    std::unique_ptr<QProcess> process_;
    QByteArray stdoutBuffer_;
    QByteArray stderrText_;
    QString ptyPath_;
    QString error_;
};

} // namespace klt::test
