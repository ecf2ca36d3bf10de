// The history layer on its own: schema and migrations, the faults of the local file, the
// outbox for an absent server, the writer beside the window, and the export formats.
#include "history/Export.h"
#include "history/Recorder.h"
#include "history/Schema.h"
#include "history/ServerUrl.h"
#include "history/Store.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace klt::history;

namespace {

Record SampleRecord(std::int64_t factoryNumber, const char* time, Action action = Action::Store) {
    Record record;
    Stamp(record, QStringLiteral("tst_history"));
    record.timeUtc = time;
    record.port = "/dev/ttyUSB0";
    record.factoryNumber = factoryNumber;
    record.firmware = 625131104;
    record.action = action;
    record.outcome = Outcome::Refused;
    record.message = "The sensor did not store, \"really\"";
    record.fileName = "line 3.vqm";
    record.fileSha256 = std::string(64, 'a');
    record.comment = "Kühlmittelpumpe, Ölstand";
    Registers before{}, after{};
    for (int reg = 0; reg < klt::kRegisterCount; ++reg) {
        before[static_cast<std::size_t>(reg)] = reg * 1000 - 7;
        after[static_cast<std::size_t>(reg)] = reg * 1000 + 3;
    }
    before[25] = after[25] = static_cast<std::int32_t>(factoryNumber);
    record.before = before;
    record.after = after;
    return record;
}

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs statements on a database file outside the store, as another program would.
void Execute(const QString& path, const QStringList& statements) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outside"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const QString& statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement + ": " + query.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("outside"));
}

// The first version's tables as that program made them.
const QStringList kVersion1{
    "CREATE TABLE schema_version (version INTEGER NOT NULL)",
    "INSERT INTO schema_version (version) VALUES (1)",
    "CREATE TABLE records (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, time_utc TEXT NOT "
    "NULL, station TEXT NOT NULL, user_name TEXT NOT NULL, program TEXT NOT NULL, port TEXT NOT NULL, "
    "factory_number INTEGER, firmware INTEGER, action TEXT NOT NULL, outcome TEXT NOT NULL, message TEXT NOT "
    "NULL, file_name TEXT NOT NULL, file_sha256 TEXT NOT NULL, comment TEXT NOT NULL, registers_before BLOB, "
    "registers_after BLOB)",
    "INSERT INTO records (id, time_utc, station, user_name, program, port, factory_number, firmware, action, "
    "outcome, message, file_name, file_sha256, comment, registers_before, registers_after) VALUES ('old-1', "
    "'2025-01-02T03:04:05.000Z', 'bench 1', 'anna', 'klt-analog-config 1.2.0.2', 'COM3', 23110457, "
    "625131104, 'download', 'done', '', 'a.vqm', '', '', NULL, NULL)"};

} // namespace

// What the history writer handled, collected on the test's thread: the writer emits on a
// thread of its own, and a QSignalSpy there would fill its list while the test reads it.
class HandledHere {
public:
    explicit HandledHere(Writer* writer) {
        QObject::connect(
            writer, &Writer::Handled, &context_,
            [this](const QString&, int problem) { problems_ << problem; }, Qt::QueuedConnection);
    }
    qsizetype size() const { return problems_.size(); }
    int problem(qsizetype index) const { return problems_.at(index); }

private:
    QObject context_;
    QList<int> problems_;
};

class TestHistory : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString File(const char* name) const { return dir_.filePath(QLatin1String(name)); }

private slots:
    void recordsComeBackWholeNewestFirstAndFiltered() {
        Store store({File("round.sqlite"), {}});
        const Record first = SampleRecord(23110457, "2026-05-17T14:03:59.123Z", Action::Download);
        Record second = SampleRecord(23110458, "2026-05-18T08:00:00.000Z");
        second.before.reset();
        second.factoryNumber.reset();
        const Record third = SampleRecord(23110457, "2026-05-19T09:30:00.000Z", Action::Set);
        for (const Record& record : {first, second, third})
            QVERIFY(store.Append(record).ok());
        // The same record twice (sent again after a lost acknowledgement) is kept once.
        QVERIFY(store.Append(first).ok());

        Status status;
        const auto all = store.Find({}, status);
        QVERIFY(status.ok());
        QCOMPARE(all.size(), 3u);
        QCOMPARE(all[0].id, third.id);
        QCOMPARE(all[2].id, first.id);
        const Record& back = all[2];
        QCOMPARE(back.timeUtc, first.timeUtc);
        QCOMPARE(back.station, first.station);
        QCOMPARE(back.user, first.user);
        QCOMPARE(back.program, std::string("tst_history"));
        QCOMPARE(back.port, first.port);
        QCOMPARE(back.factoryNumber, first.factoryNumber);
        QCOMPARE(back.firmware, first.firmware);
        QCOMPARE(back.action, Action::Download);
        QCOMPARE(back.outcome, Outcome::Refused);
        QCOMPARE(back.message, first.message);
        QCOMPARE(back.fileName, first.fileName);
        QCOMPARE(back.fileSha256, first.fileSha256);
        QCOMPARE(back.comment, first.comment);
        QVERIFY(back.before == first.before && back.after == first.after);
        QVERIFY(!all[1].before && !all[1].factoryNumber && all[1].after);

        Filter byNumber;
        byNumber.factoryNumber = 23110457;
        QCOMPARE(store.Find(byNumber, status).size(), 2u);
        Filter since;
        since.sinceUtc = QStringLiteral("2026-05-18");
        QCOMPARE(store.Find(since, status).size(), 2u);
        since.untilUtc = QStringLiteral("2026-05-19T00:00:00Z");
        QCOMPARE(store.Find(since, status).size(), 1u);
        Filter newest;
        newest.limit = 1;
        QCOMPARE(store.Find(newest, status).front().id, third.id);
    }

    void migratesFromEmptyAndFromVersion1() {
        const QString path = File("v1.sqlite");
        Execute(path, kVersion1);
        {
            Store store({path, {}});
            QVERIFY(store.Append(SampleRecord(1, "2026-01-01T00:00:00.000Z")).ok());
            Status status;
            const auto records = store.Find({}, status);
            QCOMPARE(records.size(), 2u);
            QCOMPARE(records[1].id, std::string("old-1"));
            QCOMPARE(records[1].station, std::string("bench 1"));
            QCOMPARE(records[1].action, Action::Download);
            QVERIFY(!records[1].before);
        }
        for (const QString& file : {path, File("empty.sqlite")}) {
            if (file != path)
                QVERIFY(Store({file, {}}).Append(SampleRecord(1, "2026-01-01T00:00:00.000Z")).ok());
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QCOMPARE(SchemaVersionOf(db), kSchemaVersion);
            QSqlQuery indexes(db);
            QVERIFY(indexes.exec("SELECT name FROM sqlite_master WHERE type = 'index' AND name = "
                                 "'records_factory_time'"));
            QVERIFY(indexes.next());
            QVERIFY(db.tables().contains(QStringLiteral("outbox")));
            indexes.finish();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("check"));
        }
    }

    // A file that cannot be used is named, and left exactly as it was.
    void unusableFilesAreNamedAndLeftAlone_data() {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("problem");
        QTest::newRow("corrupt") << QByteArray("corrupt") << int(Problem::Corrupt);
        QTest::newRow("newer version") << QByteArray("newer") << int(Problem::NewerVersion);
        QTest::newRow("locked") << QByteArray("locked") << int(Problem::Locked);
    }
    void unusableFilesAreNamedAndLeftAlone() {
        QFETCH(QByteArray, kind);
        QFETCH(int, problem);
        const QString path = File(kind + ".sqlite");
        QSqlDatabase holder;
        if (kind == "corrupt") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("SQLite format 3").append(QByteArray(4000, '\x5a')));
        } else if (kind == "newer") {
            Store({path, {}}).Append(SampleRecord(5, "2026-01-01T00:00:00.000Z"));
            Execute(path, {"UPDATE schema_version SET version = 99"});
        } else {
            Store({path, {}}).Append(SampleRecord(5, "2026-01-01T00:00:00.000Z"));
            holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            holder.setDatabaseName(path);
            QVERIFY(holder.open());
            QVERIFY(QSqlQuery(holder).exec("BEGIN EXCLUSIVE"));
        }
        const QByteArray before = Bytes(path);
        {
            Store store({path, {}, 100});
            const Status status = store.Append(SampleRecord(6, "2026-02-01T00:00:00.000Z"));
            QCOMPARE(int(status.problem), problem);
            QVERIFY2(status.detail.contains(path), qPrintable(status.detail));
            QVERIFY(!DescribeProblem(status).isEmpty());
        }
        QCOMPARE(Bytes(path), before);
        if (holder.isOpen()) {
            QVERIFY(QSqlQuery(holder).exec("ROLLBACK"));
            holder.close();
            holder = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
            // Once the other program lets go, records are kept again.
            QVERIFY(Store({path, {}}).Append(SampleRecord(7, "2026-03-01T00:00:00.000Z")).ok());
        }
    }

    void connectionStrings_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("database");
        QTest::newRow("plain") << "postgresql://klt@db.plant/klt" << true << "db.plant" << 5432 << "klt"
                               << "klt";
        QTest::newRow("port, password")
            << "postgres://klt:secret@10.1.2.3:5433/history" << true << "10.1.2.3" << 5433 << "klt"
            << "history";
        QTest::newRow("socket folder") << "postgresql://nobody@/klt?host=/tmp/pg%20sock&port=5999" << true
                                       << "/tmp/pg sock" << 5999 << "nobody"
                                       << "klt";
        QTest::newRow("other scheme") << "mysql://klt@db/klt" << false << "" << 0 << ""
                                      << "";
        QTest::newRow("no database") << "postgresql://klt@db.plant" << false << "" << 0 << ""
                                     << "";
        QTest::newRow("no host") << "postgresql://klt@/klt" << false << "" << 0 << ""
                                 << "";
        QTest::newRow("bad port") << "postgresql://klt@db/klt?port=99999" << false << "" << 0 << ""
                                  << "";
        QTest::newRow("unknown parameter") << "postgresql://klt@db/klt?colour=blue" << false << "" << 0 << ""
                                           << "";
        QTest::newRow("libpq's sslmode")
            << "postgresql://klt@db/klt?sslmode=require" << true << "db" << 5432 << "klt"
            << "klt";
        QTest::newRow("no url") << "db.plant" << false << "" << 0 << ""
                                << "";
        // Whatever is wrong with it, a string that holds a password is never repeated whole.
        QTest::newRow("bad port, password")
            << "postgresql://klt:secret@db/klt?port=99999" << false << "" << 0 << ""
            << "";
        QTest::newRow("unknown parameter, password")
            << "postgresql://klt:secret@db/klt?sslmode=require&colour=blue" << false << "" << 0 << ""
            << "";
        QTest::newRow("other scheme, password") << "mysql://klt:secret@db/klt" << false << "" << 0 << ""
                                                << "";
        QTest::newRow("password with @ and /") << "postgresql://klt:se/cr@et@/klt" << false << "" << 0 << ""
                                               << "";
    }
    void connectionStrings() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        ServerAddress address;
        QString error;
        QCOMPARE(ParseServerUrl(text, address, error), valid);
        if (!valid) {
            QVERIFY2(error.contains(MaskedUrl(text)), qPrintable(error));
            QVERIFY2(!error.contains(QStringLiteral("secret")) && !error.contains(QStringLiteral("cr@et")),
                     qPrintable(error));
            return;
        }
        QTEST(address.host, "host");
        QTEST(address.port, "port");
        QTEST(address.user, "user");
        QTEST(address.database, "database");
        QVERIFY(!address.shown.contains(QStringLiteral("secret")));
    }

    // Every message that can repeat the server's connection string, with a password in it.
    void theServerPasswordIsNeverShown() {
        const QString away = "postgresql://klt:secret@/klt?host=" + dir_.filePath("no-server-here");
        const QString malformed = QStringLiteral("postgresql://klt:secret@db.plant");
        QStringList said;
        for (const QString& url : {away, malformed}) {
            Store store({File("masked.sqlite"), url});
            said << DescribeProblem(store.Append(SampleRecord(3, "2026-04-01T00:00:00.000Z")));
            said << DescribeProblem(store.Flush());
            Status status;
            store.Find({}, status);
            said << DescribeProblem(status);
            store.Verify(status);
            said << DescribeProblem(status);
        }
        for (const QString& text : said) {
            QVERIFY2(!text.isEmpty(), "each call should have said why the server was not used");
            QVERIFY2(!text.contains(QStringLiteral("secret")), qPrintable(text));
        }
        QVERIFY(UrlHasPassword(away));
        QVERIFY(!UrlHasPassword(QStringLiteral("postgresql://klt@db/klt")));
    }

    // The history tells who changed which sensor: only its owner may read it.
    void theFileAndItsFolderAreTheOwnersAlone() {
        const QString path = dir_.filePath(QStringLiteral("fresh/VQM/Analog Programmer/history.sqlite"));
        QVERIFY(Store({path, {}}).Append(SampleRecord(4, "2026-04-01T00:00:00.000Z")).ok());
        const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        const auto file = QFile::permissions(path);
        QCOMPARE(file & (owner | others), owner);
        const auto folder = QFile::permissions(QFileInfo(path).absolutePath());
        QCOMPARE(folder & (owner | QFileDevice::ExeOwner | others), owner | QFileDevice::ExeOwner);
        // A file made readable for all by an older program is closed again.
        QVERIFY(QFile::setPermissions(path, owner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QVERIFY(Store({path, {}}).Append(SampleRecord(5, "2026-04-02T00:00:00.000Z")).ok());
        QCOMPARE(QFile::permissions(path) & (owner | others), owner);
    }

    // Each station chains its records; whatever is done to them afterwards shows, and names
    // the record.
    void theChainShowsWhatWasDoneToRecords_data() {
        QTest::addColumn<QStringList>("tampering");
        QTest::addColumn<int>("kind"); // -1: the chain holds
        QTest::addColumn<int>("place");
        QTest::addColumn<int>("named"); // the record the finding names (1-based), 0 for none
        using Kind = ChainFinding::Kind;
        QTest::newRow("untouched") << QStringList() << -1 << 0 << 0;
        QTest::newRow("user changed")
            << QStringList{"UPDATE records SET user_name = 'mallory' WHERE chain_seq = 3"}
            << int(Kind::Changed) << 3 << 3;
        QTest::newRow("outcome changed")
            << QStringList{"UPDATE records SET outcome = 'done' WHERE chain_seq = 2"} << int(Kind::Changed)
            << 2 << 2;
        QTest::newRow("time changed")
            << QStringList{"UPDATE records SET time_utc = '2020-01-01T00:00:00.000Z' WHERE chain_seq = 4"}
            << int(Kind::Changed) << 4 << 4;
        QTest::newRow("registers changed")
            << QStringList{"UPDATE records SET registers_after = registers_before WHERE chain_seq = 1"}
            << int(Kind::Changed) << 1 << 1;
        QTest::newRow("record removed")
            << QStringList{"DELETE FROM records WHERE chain_seq = 3"} << int(Kind::Removed) << 3 << 4;
        QTest::newRow("last record removed")
            << QStringList{"DELETE FROM records WHERE chain_seq = 5"} << int(Kind::Removed) << 5 << 0;
        QTest::newRow("two swapped") << QStringList{"UPDATE records SET chain_seq = 99 WHERE chain_seq = 2",
                                                    "UPDATE records SET chain_seq = 2 WHERE chain_seq = 3",
                                                    "UPDATE records SET chain_seq = 3 WHERE chain_seq = 99"}
                                     << int(Kind::Changed) << 2 << 3;
        QTest::newRow("forged copy inserted")
            << QStringList{"INSERT INTO records (id, time_utc, station, user_name, program, port, "
                           "factory_number, "
                           "firmware, action, outcome, message, file_name, file_sha256, comment, "
                           "registers_before, "
                           "registers_after, chain_id, chain_seq, previous_hash, hash) SELECT 'forged', "
                           "time_utc, "
                           "station, user_name, program, port, factory_number, firmware, action, outcome, "
                           "message, "
                           "file_name, file_sha256, comment, registers_before, registers_after, chain_id, "
                           "chain_seq, "
                           "previous_hash, hash FROM records WHERE chain_seq = 3"}
            << int(Kind::Inserted) << 3 << -1;
        // Made by a program that knows how records are hashed: every hash and link holds; only
        // the station's own count of its records shows it.
        QTest::newRow("well-made record added at the end")
            << QStringList{"ATTACH DATABASE '%1' AS forger",
                           "INSERT INTO records (id, time_utc, station, user_name, program, port, "
                           "factory_number, "
                           "firmware, action, outcome, message, file_name, file_sha256, comment, "
                           "registers_before, "
                           "registers_after, chain_id, chain_seq, previous_hash, hash) SELECT id, time_utc, "
                           "station, user_name, program, port, factory_number, firmware, action, outcome, "
                           "message, "
                           "file_name, file_sha256, comment, registers_before, registers_after, chain_id, "
                           "chain_seq, "
                           "previous_hash, hash FROM forger.records WHERE chain_seq = 6"}
            << int(Kind::Inserted) << 6 << -1;
    }
    void theChainShowsWhatWasDoneToRecords() {
        QFETCH(QStringList, tampering);
        QFETCH(int, kind);
        QFETCH(int, place);
        QFETCH(int, named);
        const QString path = File(QTest::currentDataTag() + QByteArray(".chain.sqlite"));
        std::vector<std::string> ids;
        {
            Store store({path, {}});
            for (int index = 1; index <= 5; ++index) {
                Record record = SampleRecord(100 + index, "2026-06-01T00:00:00.000Z", Action::Set);
                record.outcome = index % 2 ? Outcome::Done : Outcome::Failed;
                ids.push_back(record.id);
                QVERIFY(store.Append(record).ok());
            }
        }
        // The forger works on a copy of the file, where the station's program adds a record.
        const QString forger = path + QStringLiteral(".forger");
        QVERIFY(QFile::copy(path, forger));
        Record forged = SampleRecord(999, "2026-06-02T00:00:00.000Z");
        forged.id = "forged";
        QVERIFY(Store({forger, {}}).Append(forged).ok());
        for (QString& statement : tampering)
            statement.replace(QStringLiteral("%1"), forger);
        Execute(path, tampering);
        Status status;
        const Verification result = Store({path, {}}).Verify(status);
        QVERIFY2(status.ok(), qPrintable(DescribeProblem(status)));
        QCOMPARE(result.chains, 1);
        if (kind < 0) {
            QVERIFY(result.ok());
            QCOMPARE(result.records, 5);
            return;
        }
        QCOMPARE(result.findings.size(), 1u);
        const ChainFinding& finding = result.findings.front();
        QVERIFY2(int(finding.kind) == kind, finding.text.c_str());
        QCOMPARE(finding.place, place);
        const std::string expected = named > 0   ? ids[static_cast<std::size_t>(named - 1)]
                                     : named < 0 ? std::string("forged")
                                                 : std::string();
        QCOMPARE(finding.recordId, expected);
        if (!expected.empty())
            QVERIFY2(finding.text.find(expected) != std::string::npos, finding.text.c_str());
    }

    // A record opened before the first write and never closed (the program was killed) is
    // closed as interrupted by the next program; one of a program that still runs is not.
    void openRecordsOfEndedProgramsAreClosedAsInterrupted() {
        const QString path = File("open.sqlite");
        Store store({path, {}});
        Record mine = SampleRecord(21, "2026-07-01T00:00:00.000Z", Action::Load);
        QVERIFY(store.Open(mine).ok());
        Record gone = SampleRecord(22, "2026-07-01T00:00:01.000Z", Action::Load);
        Record running = SampleRecord(23, "2026-07-01T00:00:02.000Z", Action::Set);
        QVERIFY(store.Open(gone).ok());
        QVERIFY(store.Open(running).ok());
        // Two other programs: one has ended (no lock held), one still runs (holds its lock).
        const QString runningOwner = QStringLiteral("still-running");
        QLockFile held(dir_.filePath(QStringLiteral("running/still-running.lock")));
        QVERIFY(held.tryLock(0));
        Execute(path, {"UPDATE open_records SET owner = 'ended-long-ago' WHERE id = '" +
                           QString::fromStdString(gone.id) + "'",
                       "UPDATE open_records SET owner = '" + runningOwner + "' WHERE id = '" +
                           QString::fromStdString(running.id) + "'"});

        Status status;
        const std::vector<Record> closed = Store({path, {}}).CloseLeftOpen(status);
        QVERIFY(status.ok());
        QCOMPARE(closed.size(), 1u);
        QCOMPARE(closed[0].id, gone.id);
        const auto records = store.Find({}, status);
        QCOMPARE(records.size(), 1u);
        QCOMPARE(records[0].id, gone.id);
        QCOMPARE(records[0].outcome, Outcome::Interrupted);
        QVERIFY(records[0].message.find("outcome unknown") != std::string::npos);
        QVERIFY(records[0].before == gone.before && !records[0].after);

        // Closing a record under the id it was opened with leaves one record, not two.
        mine.outcome = Outcome::Done;
        QVERIFY(store.Append(mine).ok());
        QCOMPARE(store.Find({}, status).size(), 2u);
        QVERIFY(Store({path, {}}).CloseLeftOpen(status).empty());
        held.unlock();
        QCOMPARE(Store({path, {}}).CloseLeftOpen(status).size(), 1u);
        QVERIFY(Store({path, {}}).Verify(status).ok());

        // The configurator closes them as it starts, before it records anything itself.
        const QString window = File("open-window.sqlite");
        Record left = SampleRecord(24, "2026-07-02T00:00:00.000Z", Action::Download);
        QVERIFY(Store({window, {}}).Open(left).ok());
        Execute(window, {"UPDATE open_records SET owner = 'killed-window'"});
        Recorder recorder({window, {}}, QStringLiteral("tst_history 1"));
        QTRY_COMPARE(Store({window, {}}).Find({}, status).size(), 1u);
        QCOMPARE(Store({window, {}}).Find({}, status).front().outcome, Outcome::Interrupted);
    }

    // No server answers: records wait in the station's file, in order, and are shown from there.
    void anAbsentServerLeavesRecordsWaiting() {
        const QString url = "postgresql://nobody@/klt?host=" + dir_.filePath("no-server-here");
        Store store({File("outbox.sqlite"), url});
        const Record first = SampleRecord(11, "2026-04-01T00:00:00.000Z");
        const Record second = SampleRecord(12, "2026-04-02T00:00:00.000Z");
        QCOMPARE(store.Append(first).problem, Problem::ServerAway);
        QCOMPARE(store.Append(second).problem, Problem::ServerAway);
        QCOMPARE(store.Waiting(), 2);
        Status status;
        const auto waiting = store.Find({}, status);
        QCOMPARE(status.problem, Problem::ServerAway);
        QCOMPARE(waiting.size(), 2u);
        QCOMPARE(waiting[0].id, second.id);

        Store badUrl({File("outbox-bad.sqlite"), QStringLiteral("postgresql://klt@db.plant")});
        const Status bad = badUrl.Append(first);
        QCOMPARE(bad.problem, Problem::BadUrl);
        QCOMPARE(badUrl.Waiting(), 1);
    }

    // The window hands a record over and goes on; the writer keeps it on its own thread and
    // tells of trouble once, however many records it could not keep.
    void theRecorderWritesBesideTheCallerAndComplainsOnce() {
        const QString good = File("recorder.sqlite");
        {
            Recorder recorder({good, {}}, QStringLiteral("tst_history 1"));
            HandledHere handled(recorder.TheWriter());
            klt::ParameterImageCells before{}, after{};
            for (int reg = 0; reg < klt::kRegisterCount; ++reg) {
                before[static_cast<std::size_t>(reg)] = {reg, true};
                after[static_cast<std::size_t>(reg)] = {reg + 1, true};
            }
            Recorder::Record({QStringLiteral("demo"), 625131104}, Action::Store, before, after, Outcome::Done,
                             {});
            QTRY_COMPARE(handled.size(), 1);
            QCOMPARE(handled.problem(0), int(Problem::None));
        }
        Status status;
        const auto records = Store({good, {}}).Find({}, status);
        QCOMPARE(records.size(), 1u);
        QCOMPARE(records[0].factoryNumber, std::optional<std::int64_t>(26));
        QCOMPARE(records[0].program, std::string("tst_history 1"));
        QCOMPARE(records[0].port, std::string("demo"));

        const QString corrupt = File("recorder-corrupt.sqlite");
        QFile file(corrupt);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, '\x11'));
        file.close();
        Recorder recorder({corrupt, {}}, QStringLiteral("tst_history 1"));
        QSignalSpy trouble(&recorder, &Recorder::Trouble);
        HandledHere handled(recorder.TheWriter());
        for (int count = 0; count < 3; ++count)
            Recorder::Record({}, Action::Set, {}, {}, Outcome::Done, {});
        QTRY_COMPARE(handled.size(), 3);
        QTRY_COMPARE(trouble.size(), 1);
        QCOMPARE(trouble[0][0].toInt(), int(Problem::Corrupt));
    }

    void exportsKeepTextAndNumbersApart() {
        Record record = SampleRecord(23110457, "2026-05-17T14:03:59.123Z");
        record.comment = "=HYPERLINK(\"x\"), line\nbreak";
        record.after.reset();
        const std::string csv = RecordsCsv({record});
        const auto header = csv.substr(0, csv.find("\r\n"));
        QVERIFY(header.ends_with(",after_41"));
        QVERIFY(csv.find("\"'=HYPERLINK(\"\"x\"\"), line\nbreak\"") != std::string::npos);
        QVERIFY(csv.find("\"The sensor did not store, \"\"really\"\"\"") != std::string::npos);
        QVERIFY(csv.ends_with(",,\r\n"));

        const std::string json = RecordsJson({record});
        QVERIFY(json.find("\"factory_number\": 23110457,") != std::string::npos);
        QVERIFY(json.find("\"registers_before\": [-7, 993,") != std::string::npos);
        QVERIFY(json.find("\"registers_after\": null") != std::string::npos);
        QVERIFY(json.find("line\\u000abreak") != std::string::npos);
        QCOMPARE(RecordsJson({}), std::string("[]\n"));
    }

    void registerBytesAreStrict() {
        QVERIFY(!RegistersFromBytes(""));
        QVERIFY(!RegistersFromBytes(std::string(167, '\0')));
        Registers registers{};
        registers[0] = 0x01020304;
        registers[41] = -2147483647 - 1;
        const std::string bytes = RegistersBytes(registers);
        QCOMPARE(bytes.substr(0, 4), std::string("\x04\x03\x02\x01"));
        QVERIFY(RegistersFromBytes(bytes) == registers);
        QVERIFY(!RegistersFromBytes(bytes + "x"));
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
