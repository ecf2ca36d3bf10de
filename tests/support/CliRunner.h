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
    // What --verbose said of answers that went astray, kept apart from err where verbose()
    // asked for it.
    QStringList astray;
    // What the runs before said on their error output, where lost answers cost more runs.
    QStringList earlierErr;
    QString describe() const;
};

QString cliProgram();
// environment: the tool's own (a station's data and settings folders), else the test's.
std::unique_ptr<QProcess> startCli(const QStringList& arguments, const QProcessEnvironment& environment = {});
CliRun finishCli(QProcess& process, int timeoutMs = 90000);
CliRun runCli(const QStringList& arguments, int timeoutMs = 90000,
              const QProcessEnvironment& environment = {});
// The tool run as a script on a busy machine runs it, for work the test expects to succeed and
// that may be done twice (a read, a save, the same load or set again): told to say each answer
// that went astray (--verbose, whose lines land in `astray`), and run once more, within the
// allowance of lostAnswers, when one of them ended it (endedByLostAnswer). A test of what the
// tool does when answers are lost uses runCli(), which never runs it twice.
CliRun runCliAnswered(const QStringList& arguments, int timeoutMs = 90000,
                      const QProcessEnvironment& environment = {});
// Asks the tool started by startCli() to say each answer that went astray, in lines that
// finishCli() then keeps apart in `astray`.
QStringList verbose(const QStringList& arguments);
// The run failed because an answer went astray twice in a row (the link asks once more, then
// gives up), or, where the sensor is known to be there, because none came at all (exit 3):
// what a busy machine, not the program, can do. The tool must have been started verbose.
bool endedByLostAnswer(const CliRun& run);
// Takes one more run for `step` after `run` ended by a lost answer; false when the step's
// allowance is used up or the run failed otherwise.
bool allowOneMoreRun(const CliRun& run, int earlier, const QString& step);

// The raw values of the register list that `read --json` and `decode --json` print, in their
// order; empty, with the tool's words as a warning, when the run failed, so that a test does
// not go on with zeros.
std::vector<qint64> rawRegisters(const CliRun& run);

} // namespace klt::test
