/*
 * Runs the command-line tool as a child process and gathers its exit code, standard output and
 * standard error into a CliRun. runCli starts and finishes it in one call; startCli and finishCli
 * are split so a test can act while the tool runs. When --verbose comes first, finishCli sorts the
 * tool's "went astray" lines into run.astray. runCliAnswered reruns a failed tool while the
 * failure came from a lost answer and lostAnswers::allowOneMore agrees, keeping each earlier run's
 * stderr. rawRegisters takes the "raw" values from the tool's JSON output.
 */
#include "CliRunner.h"

#include "support/LostAnswers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace klt::test {

QString CliRun::describe() const {
    return QStringLiteral("exit %1\n--- stdout:\n%2--- stderr:\n%3").arg(exitCode).arg(out, err);
}

QString cliProgram() {
    return QStringLiteral(KLT_CLI_PATH);
}

std::unique_ptr<QProcess> startCli(const QStringList& arguments, const QProcessEnvironment& environment) {
    auto process = std::make_unique<QProcess>();
    // An empty environment leaves QProcess's default, so the tool inherits the test's own
    // environment.
    if (!environment.isEmpty())
        process->setProcessEnvironment(environment);
    process->start(cliProgram(), arguments);
    return process;
}

CliRun finishCli(QProcess& process, int timeoutMs) {
    CliRun run;
    if (!process.waitForFinished(timeoutMs)) {
        // waitForFinished also fails at once when no process is running; here that means the start
        // failed, and nothing is read.
        if (process.state() == QProcess::NotRunning) {
            run.err = QStringLiteral("the tool did not start: %1\n").arg(process.errorString());
            return run;
        }
        // After the kill, whatever the tool wrote so far is still read below; the exit status is
        // then not NormalExit, so exitCode is not set.
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("the tool did not finish within %1 ms\n").arg(timeoutMs);
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    // --verbose's lines, where verbose() asked for them, apart from what the tool said
    // otherwise; a test that asks for them itself sees them where the user does.
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Only the first argument is checked, which is where verbose() puts the flag.
    if (process.arguments().value(0) != QLatin1String("--verbose")) {
        run.err += err;
    } else {
        QStringList said;
        for (const QString& line : err.split(QLatin1Char('\n'))) {
            if (line.contains(QLatin1String(": the answer to ")) &&
                line.contains(QLatin1String(" went astray")))
                run.astray << line;
            else
                said << line;
        }
        run.err += said.join(QLatin1Char('\n'));
    }
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

CliRun runCli(const QStringList& arguments, int timeoutMs, const QProcessEnvironment& environment) {
    const auto process = startCli(arguments, environment);
    return finishCli(*process, timeoutMs);
}

QStringList verbose(const QStringList& arguments) {
    // First, where finishCli() looks for it.
    return QStringList{QStringLiteral("--verbose")} + arguments;
}

bool endedByLostAnswer(const CliRun& run) {
    // Exit 0 and -1 never count; otherwise a line ending "no answer again" or exit code 3 marks a
    // lost answer.
    if (run.exitCode == 0 || run.exitCode == -1)
        return false;
    const bool lostTwice = std::any_of(run.astray.begin(), run.astray.end(), [](const QString& line) {
        return line.endsWith(QLatin1String("no answer again"));
    });
    return lostTwice || run.exitCode == 3;
}

bool allowOneMoreRun(const CliRun& run, int earlier, const QString& step) {
    if (!endedByLostAnswer(run))
        return false;
    // The last line of the trimmed stderr, i.e. the tool's final message.
    const QString said = run.err.trimmed().section(QLatin1Char('\n'), -1);
    return lostAnswers::allowOneMore(earlier, step,
                                     QStringLiteral("the tool ended with exit %1 (\"%2\"; %3); one more run")
                                         .arg(run.exitCode)
                                         .arg(said, run.astray.join(QLatin1String("; "))));
}

CliRun runCliAnswered(const QStringList& arguments, int timeoutMs, const QProcessEnvironment& environment) {
    QStringList earlier;
    for (int more = 0;; ++more) {
        CliRun run = runCli(verbose(arguments), timeoutMs, environment);
        run.earlierErr = earlier;
        // more counts the reruns so far and goes to allowOneMore as earlier; the step is named by
        // the arguments joined with spaces.
        if (run.exitCode == 0 || !allowOneMoreRun(run, more, arguments.join(QLatin1Char(' '))))
            return run;
        // Each failed run's stderr is kept and handed to the next run as earlierErr.
        earlier << run.err;
    }
}

std::vector<qint64> rawRegisters(const CliRun& run) {
    std::vector<qint64> values;
    if (run.exitCode != 0) {
        qWarning("the tool failed: %s", qPrintable(run.describe()));
        return values;
    }
    // Output that is not a JSON object with a "registers" array yields no values; an entry without
    // "raw" yields 0.
    const QJsonArray list = QJsonDocument::fromJson(run.out.toUtf8()).object().value("registers").toArray();
    for (const QJsonValue& entry : list)
        values.push_back(entry.toObject().value("raw").toInteger());
    return values;
}

} // namespace klt::test
