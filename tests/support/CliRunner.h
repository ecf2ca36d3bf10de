#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace klt::test {

// The command-line tool of this build as its users run it: a process of its own, its exit code
// and what it printed on each output.
//
//     const klt::test::CliRun run = klt::test::runCli({"--port", emulator.devicePath(), "read"});
//     QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
//
// startCli() leaves the tool running, so that the test can act on the emulator meanwhile (swap
// the sensor, lose an answer); finishCli() then waits for its end.
struct CliRun {
    int exitCode = -1; // -1 when it did not start, did not finish or crashed
    QString out;
    QString err;
    QString describe() const;
};

QString cliProgram();
// environment: the tool's own (a station's data and settings folders), else the test's.
std::unique_ptr<QProcess> startCli(const QStringList& arguments, const QProcessEnvironment& environment = {});
CliRun finishCli(QProcess& process, int timeoutMs = 90000);
CliRun runCli(const QStringList& arguments, int timeoutMs = 90000,
              const QProcessEnvironment& environment = {});
// The raw values of the register list that `read --json` and `decode --json` print, in their
// order; empty, with the tool's words as a warning, when the run failed, so that a test does
// not go on with zeros.
std::vector<qint64> rawRegisters(const CliRun& run);

} // namespace klt::test
