// history-bench: what keeping the history costs. The time the window spends handing one
// record to the writer (the rest happens on the writer's thread); with 100 000 records in the
// file, how long checking every station's chain takes (history --verify), how long the History
// window takes to open, to show its check and to filter by factory number (each until shown),
// and how large the file is; and what recording costs the command-line tool's set against the
// sensor emulator (the record opened before the first write, chained at the end) next to the
// same set without history.
#include "app/HistoryForm.h"
#include "bench/BenchEmulator.h"
#include "history/Recorder.h"
#include "history/Schema.h"
#include "history/Store.h"
#include "model/ProgramNames.h"
#include "model/RegisterMap.h"
#include "tools/klt-analog-cli/Commands.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace klt::history;

constexpr int kRecords = 100000;
constexpr int kHandOvers = 200;
// Distinct sensors in the file: a plant's few thousand, each programmed a few dozen times.
constexpr int kSensors = 4000;
// Stations whose records the file holds (as a shared server's would), each with its chain; the
// first is this station's own.
constexpr int kStations = 6;
constexpr double kVerifyBoundMs = 2000.0;
constexpr double kRecordingBound = 1.03;
// set with and without history, alternated, each this many times by default.
constexpr int kSetRuns = 7;

double Milliseconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

klt::ParameterImageCells Image(int seed) {
    klt::ParameterImageCells cells{};
    for (int reg = 0; reg < klt::kRegisterCount; ++reg)
        cells[static_cast<std::size_t>(reg)] = {seed * 7919 + reg * 104729, true};
    cells[klt::FactoryNumberReg] = {23100000 + seed % kSensors, true};
    return cells;
}

// The file filled the way years of stations would, each station chaining its records as the
// Store does, in one transaction to be quick about it.
bool Fill(const QString& path) {
    {
        Status made;
        Store(Location{path, {}}).Find({}, made);
        if (!made.ok())
            return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(path);
    if (!db.open())
        return false;
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(
        QStringLiteral("INSERT INTO records (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                       "?, ?, ?, ?, ?)")
            .arg(QLatin1String(kRecordColumns)));
    struct Chain {
        std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        std::int64_t length = 0;
        std::string last = kChainStart;
    };
    std::array<Chain, kStations> chains;
    for (int index = 0; index < kRecords; ++index) {
        Record record;
        Stamp(record, QStringLiteral("klt-analog-config 1.2.0.3"));
        record.timeUtc = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)
                             .addSecs(index * 300LL)
                             .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))
                             .toStdString();
        const int sensor = index % kSensors;
        const int stationIndex = index % kStations;
        record.station = "bench-" + std::to_string(stationIndex);
        record.user = "operator";
        record.port = "/dev/ttyUSB0";
        record.factoryNumber = 23100000 + sensor;
        record.firmware = 625131104;
        record.action = Action::Download;
        record.outcome = Outcome::Done;
        record.fileName = "production-line-3.vqm";
        record.fileSha256 = std::string(64, 'c');
        record.comment = "Serie 2024, Linie 3";
        record.before = RegistersOf(Image(index));
        record.after = RegistersOf(Image(index + 1));
        (*record.before)[klt::FactoryNumberReg] = (*record.after)[klt::FactoryNumberReg] = 23100000 + sensor;
        Chain& chain = chains[static_cast<std::size_t>(stationIndex)];
        record.chainId = chain.id;
        record.chainSeq = ++chain.length;
        record.previousHash = chain.last;
        record.hash = ContentHash(record);
        chain.last = record.hash;
        for (const QVariant& value : {QVariant(QString::fromStdString(record.id)),
                                      QVariant(QString::fromStdString(record.timeUtc)),
                                      QVariant(QString::fromStdString(record.station)),
                                      QVariant(QString::fromStdString(record.user)),
                                      QVariant(QString::fromStdString(record.program)),
                                      QVariant(QString::fromStdString(record.port)),
                                      QVariant(qlonglong(*record.factoryNumber)),
                                      QVariant(qlonglong(*record.firmware)),
                                      QVariant(QStringLiteral("download")),
                                      QVariant(QStringLiteral("done")),
                                      QVariant(QStringLiteral("")),
                                      QVariant(QString::fromStdString(record.fileName)),
                                      QVariant(QString::fromStdString(record.fileSha256)),
                                      QVariant(QString::fromStdString(record.comment)),
                                      QVariant(QByteArray::fromStdString(RegistersBytes(record.before))),
                                      QVariant(QByteArray::fromStdString(RegistersBytes(record.after))),
                                      QVariant(QString::fromStdString(record.chainId)),
                                      QVariant(qlonglong(record.chainSeq)),
                                      QVariant(QString::fromStdString(record.previousHash)),
                                      QVariant(QString::fromStdString(record.hash))})
            insert.addBindValue(value);
        if (!insert.exec()) {
            std::printf("%s\n", qPrintable(insert.lastError().text()));
            return false;
        }
    }
    // The first station is this one: its file knows how long its chain is.
    QSqlQuery head(db);
    head.prepare(QStringLiteral("INSERT INTO chain_head (chain_id, seq, hash) VALUES (?, ?, ?)"));
    head.addBindValue(QString::fromStdString(chains[0].id));
    head.addBindValue(qlonglong(chains[0].length));
    head.addBindValue(QString::fromStdString(chains[0].last));
    if (!head.exec()) {
        std::printf("%s\n", qPrintable(head.lastError().text()));
        return false;
    }
    const bool committed = db.commit();
    insert.finish();
    head.finish();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return committed;
}

// One set through the tool's library: with history as the tool runs it, or the command alone.
bool TimedSet(bool withHistory, const std::vector<std::string>& arguments, double& ms) {
    std::ostringstream out, err;
    QElapsedTimer timer;
    timer.start();
    int code = 0;
    if (withHistory) {
        code = klt::cli::Run(arguments, out, err);
    } else {
        const klt::cli::ParsedCommandLine parsed = klt::cli::ParseCommandLine(arguments);
        code = parsed.error.empty() ? klt::cli::RunSet(parsed.invocation, out, err) : -1;
    }
    ms = Milliseconds(timer);
    // A history the tool could not keep would make the comparison meaningless.
    if (code != 0 || !err.str().empty()) {
        std::printf("set %s history failed (exit %d): %s%s", withHistory ? "with" : "without", code,
                    out.str().c_str(), err.str().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QStringList arguments = QApplication::arguments();
    int setRuns = kSetRuns;
    if (const auto at = arguments.indexOf(QStringLiteral("--runs")); at > 0 && at + 1 < arguments.size())
        setRuns = std::max(1, arguments[at + 1].toInt());

    // The window's side of a store: one call, then back to the user.
    std::vector<double> handOvers;
    {
        Recorder recorder({folder.filePath(QStringLiteral("handover.sqlite")), {}},
                          QStringLiteral("history-bench"));
        QSignalSpy handled(recorder.TheWriter(), &Writer::Handled);
        for (int index = 0; index < kHandOvers; ++index) {
            const klt::ParameterImageCells before = Image(index), after = Image(index + 1);
            QElapsedTimer timer;
            timer.start();
            Recorder::Record({QStringLiteral("/dev/ttyUSB0"), 625131104}, Action::Store, before, after,
                             Outcome::Done, {});
            handOvers.push_back(Milliseconds(timer));
            // One store at a time, as the user makes them.
            handled.wait(5000);
        }
    }
    std::sort(handOvers.begin(), handOvers.end());
    std::printf(
        "recording a store, the window's part (%d stores): median %.3f ms, max %.3f ms (bound 5 ms)\n",
        kHandOvers, handOvers[handOvers.size() / 2], handOvers.back());

    const QString path = folder.filePath(QStringLiteral("history.sqlite"));
    QElapsedTimer fillTimer;
    fillTimer.start();
    if (!Fill(path)) {
        std::printf("could not fill %s\n", qPrintable(path));
        return 1;
    }
    const double megabytes = static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0);
    std::printf("%d records in %d chains written in %.1f s; file %.1f MB (bound 100 MB)\n", kRecords,
                kStations, Milliseconds(fillTimer) / 1000.0, megabytes);

    // What history --verify does: a Store of its own, opened and every chain checked.
    QElapsedTimer timer;
    timer.start();
    Status checked;
    const Verification verification = Store({path, {}}).Verify(checked);
    const double verifyMs = Milliseconds(timer);
    if (!checked.ok() || !verification.ok() || verification.records != kRecords ||
        verification.chains != kStations) {
        std::printf("the check of the chains went wrong: %s, %lld records, %d chains, %zu findings%s\n",
                    qPrintable(DescribeProblem(checked)), static_cast<long long>(verification.records),
                    verification.chains, verification.findings.size(),
                    verification.ok() ? "" : (": " + verification.findings.front().text).c_str());
        return 1;
    }
    std::printf("history --verify over %d records in %d chains: %.0f ms (bound %.0f ms)\n", kRecords,
                kStations, verifyMs, kVerifyBoundMs);

    // Each until the records are shown: the read runs on the window's reader thread, the
    // table is filled on the window's. The check follows the read on the reader's thread.
    timer.restart();
    THistoryForm form({path, {}}, 0);
    if (!form.WaitForRecords(60000)) {
        std::printf("the History window did not show its records within a minute\n");
        return 1;
    }
    const double opened = Milliseconds(timer);
    const std::size_t openedWith = form.Shown().size();
    if (!form.WaitForCheck(60000)) {
        std::printf("the History window did not show its check within a minute\n");
        return 1;
    }
    const double checkShown = Milliseconds(timer);
    auto* number = form.findChild<QLineEdit*>(QStringLiteral("FactoryNumberFilter"));
    number->setText(QStringLiteral("23101234"));
    timer.restart();
    form.ApplyFilter();
    if (!form.WaitForRecords(60000)) {
        std::printf("the History window did not show the filtered records within a minute\n");
        return 1;
    }
    const double filtered = Milliseconds(timer);
    std::printf("History window with %d records: opens in %.1f ms (newest %zu shown), filters by factory "
                "number in %.1f ms (%zu records) (bound 200 ms each); its check of the chains is shown "
                "%.0f ms after it opened\n",
                kRecords, opened, openedWith, filtered, form.Shown().size(), checkShown);
    // --screenshot FILE: the filtered window as a picture, to see what a user sees.
    if (const auto at = arguments.indexOf(QStringLiteral("--screenshot"));
        at > 0 && at + 1 < arguments.size()) {
        form.SelectRecord(0);
        form.resize(1100, 650);
        form.grab().save(arguments[at + 1]);
    }

    // set against the emulator, with the history in a data folder of its own (and no settings
    // that name a server), alternated with the same set without history so that both see the
    // same machine. One of each first, untimed: the first record creates the file.
    const QString data = folder.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    klt::bench::Emulator emulator;
    std::string device;
    if (!emulator.start(true, {}, device)) {
        std::printf("the sensor emulator did not start (expected at %s)\n",
                    klt::bench::EmulatorPath().c_str());
        return 1;
    }
    std::vector<double> withHistory, without;
    for (int run = -1; run < setRuns; ++run) {
        for (const bool history : {true, false}) {
            const std::vector<std::string> set{"--port", device, "set", "CycleTimeReg",
                                               std::to_string(1000 + (run + 1) * 2 + (history ? 0 : 1))};
            double ms = 0;
            if (!TimedSet(history, set, ms))
                return 1;
            if (run >= 0)
                (history ? withHistory : without).push_back(ms);
        }
    }
    Status listed;
    const std::size_t kept =
        Store({QDir(data).filePath(QString::fromUtf8(klt::kOrganisation) + QLatin1Char('/') +
                                   QString::fromUtf8(klt::kApplication) + QStringLiteral("/history.sqlite")),
               {}})
            .Find({}, listed)
            .size();
    if (kept != static_cast<std::size_t>(setRuns + 1)) {
        std::printf("the sets with history left %zu records, not %d\n", kept, setRuns + 1);
        return 1;
    }
    const double withMs = klt::bench::Median(withHistory), withoutMs = klt::bench::Median(without);
    const double ratio = withMs / withoutMs;
    std::printf(
        "set against the sensor emulator, %d of each alternated: with history (opened before the first "
        "write, chained at the end) median %.1f ms, without %.1f ms: ratio %.3f (bound %.2f)\n",
        setRuns, withMs, withoutMs, ratio, kRecordingBound);

    const bool within = handOvers[handOvers.size() / 2] <= 5.0 && verifyMs <= kVerifyBoundMs &&
                        opened <= 200.0 && filtered <= 200.0 && megabytes < 100.0 && ratio <= kRecordingBound;
    std::printf("%s\n", within ? "within every bound" : "OUTSIDE A BOUND");
    return within ? 0 : 1;
}
