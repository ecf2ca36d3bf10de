// history-bench: what keeping the history costs the window. The time the window spends
// handing one record to the writer (the rest happens on the writer's thread), and with
// 100 000 records in the file: how long the History window takes to open and to filter by
// factory number (each until the records are shown), and how large the file is.
#include "app/HistoryForm.h"
#include "history/Recorder.h"
#include "history/Store.h"
#include "model/RegisterMap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace klt::history;

constexpr int kRecords = 100000;
constexpr int kHandOvers = 200;
// Distinct sensors in the file: a plant's few thousand, each programmed a few dozen times.
constexpr int kSensors = 4000;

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

// The file filled the way years of stations would, in one transaction to be quick about it.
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
        QStringLiteral("INSERT INTO records (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(QLatin1String("id, time_utc, station, user_name, program, port, factory_number, "
                               "firmware, action, outcome, message, file_name, file_sha256, comment, "
                               "registers_before, registers_after")));
    for (int index = 0; index < kRecords; ++index) {
        Record record;
        Stamp(record, QStringLiteral("klt-analog-config 1.2.0.3"));
        record.timeUtc = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)
                             .addSecs(index * 300LL)
                             .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))
                             .toStdString();
        const int sensor = index % kSensors;
        record.before = RegistersOf(Image(index));
        record.after = RegistersOf(Image(index + 1));
        (*record.before)[klt::FactoryNumberReg] = (*record.after)[klt::FactoryNumberReg] = 23100000 + sensor;
        for (const QVariant& value :
             {QVariant(QString::fromStdString(record.id)), QVariant(QString::fromStdString(record.timeUtc)),
              QVariant(QStringLiteral("bench-%1").arg(index % 6)), QVariant(QStringLiteral("operator")),
              QVariant(QString::fromStdString(record.program)), QVariant(QStringLiteral("/dev/ttyUSB0")),
              QVariant(qlonglong(23100000 + sensor)), QVariant(qlonglong(625131104)),
              QVariant(QStringLiteral("download")), QVariant(QStringLiteral("done")),
              QVariant(QStringLiteral("")), QVariant(QStringLiteral("production-line-3.vqm")),
              QVariant(QString(64, QLatin1Char('c'))), QVariant(QStringLiteral("Serie 2024, Linie 3")),
              QVariant(QByteArray::fromStdString(RegistersBytes(record.before))),
              QVariant(QByteArray::fromStdString(RegistersBytes(record.after)))})
            insert.addBindValue(value);
        if (!insert.exec()) {
            std::printf("%s\n", qPrintable(insert.lastError().text()));
            return false;
        }
    }
    const bool committed = db.commit();
    insert.finish();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return committed;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir folder;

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
    std::printf("%d records written in %.1f s; file %.1f MB (bound 100 MB)\n", kRecords,
                Milliseconds(fillTimer) / 1000.0, megabytes);

    // Each until the records are shown: the read runs on the window's reader thread, the
    // table is filled on the window's.
    QElapsedTimer timer;
    timer.start();
    THistoryForm form({path, {}}, 0);
    if (!form.WaitForRecords(60000)) {
        std::printf("the History window did not show its records within a minute\n");
        return 1;
    }
    const double opened = Milliseconds(timer);
    const std::size_t openedWith = form.Shown().size();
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
                "number in %.1f ms (%zu records) (bound 200 ms each)\n",
                kRecords, opened, openedWith, filtered, form.Shown().size());
    // --screenshot FILE: the filtered window as a picture, to see what a user sees.
    const QStringList arguments = QApplication::arguments();
    if (const auto at = arguments.indexOf(QStringLiteral("--screenshot"));
        at > 0 && at + 1 < arguments.size()) {
        form.SelectRecord(0);
        form.resize(1100, 650);
        form.grab().save(arguments[at + 1]);
    }
    const bool within =
        handOvers[handOvers.size() / 2] <= 5.0 && opened <= 200.0 && filtered <= 200.0 && megabytes < 100.0;
    std::printf("%s\n", within ? "within every bound" : "OUTSIDE A BOUND");
    return within ? 0 : 1;
}
