/*
 * Runs the sensor emulator as a child process. start() launches it with arguments built from the
 * settings and accepts it only once its first output line names a device. command() then writes
 * one line to its input and reads one reply line from the same stdout buffer, so commands go one
 * at a time. The traffic log file is reread on each call of log() and the calls built on it. Error
 * output gathered by stop() is kept, so standardError() still shows it once the process is gone.
 */
#include "EmulatorProcess.h"

#include "support/LostAnswers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace klt::test {

EmulatorProcess::EmulatorProcess() = default;

// Uses /dev/shm only when it is a writable folder, else the system temporary folder; XXXXXX is
// QTemporaryDir's placeholder for a unique suffix.
QString EmulatorProcess::folderTemplate() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return base + QStringLiteral("/klt-emulator-XXXXXX");
}

EmulatorProcess::~EmulatorProcess() {
    stop();
}

QString EmulatorProcess::program() {
#ifdef KLT_EMULATOR_PATH
    return QStringLiteral(KLT_EMULATOR_PATH);
#else
    return {};
#endif
}

QString EmulatorProcess::devicePath() const {
    return folder_.filePath(QStringLiteral("ttyEMU"));
}

QString EmulatorProcess::statePath() const {
    return settings_.statePath.isEmpty() ? folder_.filePath(QStringLiteral("state.txt"))
                                         : settings_.statePath;
}

QString EmulatorProcess::logPath() const {
    return folder_.filePath(QStringLiteral("traffic.log"));
}

QStringList EmulatorProcess::arguments() const {
    QStringList args{QStringLiteral("--link"),  devicePath(), QStringLiteral("--log"), logPath(),
                     QStringLiteral("--state"), statePath()};
    if (!settings_.wireDelay)
        args << QStringLiteral("--no-wire-delay");
    // Three decimals, so 0.5 is passed as "0.500"; a negative value leaves the option out, keeping
    // the box's own delay.
    if (settings_.ackDelayMs >= 0)
        args << QStringLiteral("--ack-delay") << QString::number(settings_.ackDelayMs, 'f', 3);
    for (const QString& fault : settings_.faults)
        args << QStringLiteral("--fault") << fault;
    return args;
}

bool EmulatorProcess::start(const Settings& settings) {
    // A program that talks to the emulator says at its end how many lost answers it was allowed.
    lostAnswers::arm();
    // Ends any earlier run first, so start() may be called on a running instance; the error text
    // that stop leaves is then cleared.
    stop();
    settings_ = settings;
    error_.clear();
    stdoutBuffer_.clear();
    stderrText_.clear();
    ptyPath_.clear();
    if (program().isEmpty() || !QFileInfo(program()).isExecutable()) {
        error_ = QStringLiteral("no sensor emulator at \"%1\"").arg(program());
        return false;
    }
    if (!folder_.isValid()) {
        error_ = QStringLiteral("no temporary folder: %1").arg(folder_.errorString());
        return false;
    }
    process_ = std::make_unique<QProcess>();
    process_->setProgram(program());
    process_->setArguments(arguments());
    process_->start();
    if (!process_->waitForStarted(5000)) {
        error_ = QStringLiteral("the emulator did not start: %1").arg(process_->errorString());
        process_.reset();
        return false;
    }
    QString first;
    // The first stdout line must be an absolute path; anything else, or no line within 5 s, fails
    // the start with the error output so far in the message.
    if (!readLine(first, 5000) || !first.startsWith(QLatin1Char('/'))) {
        error_ = QStringLiteral("the emulator did not name its device (got \"%1\"): %2")
                     .arg(first, QString::fromLocal8Bit(stderrText_ + process_->readAllStandardError()));
        stop();
        return false;
    }
    ptyPath_ = first;
    return true;
}

bool EmulatorProcess::restart() {
    const Settings settings = settings_;
    // The settings are copied before stop(), and nothing is started again when the stop was not
    // clean.
    if (!stop())
        return false;
    return start(settings);
}

bool EmulatorProcess::isRunning() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

bool EmulatorProcess::stop(int timeoutMs) {
    if (!process_)
        return true;
    bool clean = true;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        // When SIGTERM is not obeyed in time the process is killed, and the run counts as unclean
        // however it then ends.
        if (!process_->waitForFinished(timeoutMs)) {
            error_ = QStringLiteral("the emulator did not stop within %1 ms").arg(timeoutMs);
            process_->kill();
            process_->waitForFinished(timeoutMs);
            clean = false;
        }
    }
    // A crash or nonzero exit code also makes the stop unclean; a time-out message already set is
    // kept rather than replaced.
    if (process_->exitStatus() != QProcess::NormalExit || process_->exitCode() != 0) {
        if (clean)
            error_ = QStringLiteral("the emulator ended with status %1").arg(process_->exitCode());
        clean = false;
    }
    stderrText_ += process_->readAllStandardError();
    process_.reset();
    return clean;
}

bool EmulatorProcess::readLine(QString& line, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Buffered lines are returned before any wait, so several lines that came in one read are
        // handed out one per call.
        const qsizetype end = stdoutBuffer_.indexOf('\n');
        if (end >= 0) {
            line = QString::fromLocal8Bit(stdoutBuffer_.left(end)).trimmed();
            stdoutBuffer_.remove(0, end + 1);
            return true;
        }
        if (!process_ || process_->state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        // The wait is at least 1 ms, never 0 or -1, since waitForReadyRead(-1) would not time out;
        // the loop then checks the deadline again.
        if (process_->waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
            stdoutBuffer_ += process_->readAllStandardOutput();
    }
}

bool EmulatorProcess::command(const QString& line, QString* answer, int timeoutMs) {
    if (!isRunning()) {
        error_ = QStringLiteral("the emulator is not running");
        return false;
    }
    process_->write(line.toLocal8Bit() + '\n');
    process_->waitForBytesWritten(timeoutMs);
    QString reply;
    if (!readLine(reply, timeoutMs)) {
        error_ = QStringLiteral("no answer to \"%1\"").arg(line);
        return false;
    }
    if (answer)
        *answer = reply;
    // The reply reaches the caller even when it is not "ok", so a test can look at a refusal.
    if (!reply.startsWith(QLatin1String("ok"))) {
        error_ = QStringLiteral("\"%1\" answered \"%2\"").arg(line, reply);
        return false;
    }
    // From the third space-separated word on, the reply is the new device path: "ok x /dev/pts/7"
    // gives "/dev/pts/7".
    if (line.trimmed().startsWith(QLatin1String("replug")))
        ptyPath_ = reply.section(QLatin1Char(' '), 2);
    return true;
}

QString EmulatorProcess::log() const {
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QStringList EmulatorProcess::logLines() const {
    return log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int EmulatorProcess::countInLog(const QString& text) const {
    int count = 0;
    for (const QString& line : logLines())
        if (line.contains(text))
            ++count;
    return count;
}

QStringList EmulatorProcess::receivedSince(qsizetype from, WriteValues values) const {
    QStringList out;
    QString previous;
    for (const QString& line : logLines().mid(from)) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() < 4 || words[1] != QLatin1String("RX") || words[2] == QLatin1String("??"))
            continue;
        const QString whole = words.mid(2).join(QLatin1Char(' '));
        const bool wake = words[2] == QLatin1String("W") && words[3] == QLatin1String("64");
        // A line equal to the one before, from its third word on, is dropped as a resend, except
        // the wake-up W 64; previous updates on every line, so three equal lines give one frame.
        const bool repeat = whole == previous && !wake;
        previous = whole;
        if (repeat)
            continue;
        QString frame = words[2] + QLatin1Char(' ') + words[3];
        // Words 4 to 7 are four hex bytes, most significant first, shown as a signed 32-bit value:
        // 00 00 05 14 gives 1300, FF FF FF FF gives -1.
        if (values == WriteValues::Shown && words[2] == QLatin1String("W") && words.size() >= 8) {
            std::uint32_t bits = 0;
            for (int i = 4; i < 8; ++i)
                bits = bits << 8 | words[i].toUInt(nullptr, 16);
            frame += QLatin1Char(' ') + QString::number(static_cast<std::int32_t>(bits));
        }
        out << frame;
    }
    return out;
}

bool EmulatorProcess::waitForLog(const QString& text, int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    // Rereads the whole log every 5 ms; the text is checked before the deadline, so text already
    // there succeeds even with a time-out of 0.
    while (!log().contains(text)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

QString EmulatorProcess::standardError() {
    if (process_)
        stderrText_ += process_->readAllStandardError();
    return QString::fromLocal8Bit(stderrText_);
}

} // namespace klt::test
