#include "CliRunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace klt::test {

QString CliRun::describe() const {
    return QStringLiteral("exit %1\n--- stdout:\n%2--- stderr:\n%3").arg(exitCode).arg(out, err);
}

QString cliProgram() {
    return QStringLiteral(KLT_CLI_PATH);
}

std::unique_ptr<QProcess> startCli(const QStringList& arguments, const QProcessEnvironment& environment) {
    auto process = std::make_unique<QProcess>();
    if (!environment.isEmpty())
        process->setProcessEnvironment(environment);
    process->start(cliProgram(), arguments);
    return process;
}

CliRun finishCli(QProcess& process, int timeoutMs) {
    CliRun run;
    if (!process.waitForFinished(timeoutMs)) {
        if (process.state() == QProcess::NotRunning) {
            run.err = QStringLiteral("the tool did not start: %1\n").arg(process.errorString());
            return run;
        }
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("the tool did not finish within %1 ms\n").arg(timeoutMs);
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err += QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

CliRun runCli(const QStringList& arguments, int timeoutMs, const QProcessEnvironment& environment) {
    const auto process = startCli(arguments, environment);
    return finishCli(*process, timeoutMs);
}

std::vector<qint64> rawRegisters(const CliRun& run) {
    std::vector<qint64> values;
    if (run.exitCode != 0) {
        qWarning("the tool failed: %s", qPrintable(run.describe()));
        return values;
    }
    const QJsonArray list = QJsonDocument::fromJson(run.out.toUtf8()).object().value("registers").toArray();
    for (const QJsonValue& entry : list)
        values.push_back(entry.toObject().value("raw").toInteger());
    return values;
}

} // namespace klt::test
