/*
 * Creates and upgrades the history tables for both a station's SQLite file and the shared
 * PostgreSQL server. Step lists the statements that move a database from one version to the next,
 * and builds them from the table builders above it. Migrate runs inside one transaction: it reads
 * the stored version through SchemaVersionOf, then applies each missing step in order. It then
 * records kSchemaVersion and commits, so a failure at any point rolls back to the version it
 * found. Only a station's own file gets the outbox, the chain head and the tables for open and
 * set-aside records; only the server gets the receipt trigger and the grants.
 */
#include "history/Schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace klt::history {
namespace {

// Two stations migrating one server at the same moment would both create the tables; the
// lock lets the second one find them made.
constexpr const char* kPostgresMigrationLock = "SELECT pg_advisory_xact_lock(727300021)";

// Only the key, the integer type and the byte type differ by dialect; seq grows with each insert
// and gives the order of the rows.
QString RecordTable(const char* name, Dialect dialect) {
    const QString key = dialect == Dialect::Sqlite ? QStringLiteral("seq INTEGER PRIMARY KEY AUTOINCREMENT")
                                                   : QStringLiteral("seq BIGSERIAL PRIMARY KEY");
    const QString number = dialect == Dialect::Sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    const QString bytes = dialect == Dialect::Sqlite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA");
    return QStringLiteral(
               "CREATE TABLE %1 (%2, id TEXT NOT NULL UNIQUE, time_utc TEXT NOT NULL, "
               "station TEXT NOT NULL, user_name TEXT NOT NULL, program TEXT NOT NULL, "
               "port TEXT NOT NULL, factory_number %3, firmware %3, action TEXT NOT NULL, "
               "outcome TEXT NOT NULL, message TEXT NOT NULL, file_name TEXT NOT NULL, "
               "file_sha256 TEXT NOT NULL, comment TEXT NOT NULL, registers_before %4, registers_after %4)")
        .arg(QLatin1String(name), key, number, bytes);
}

// The columns version 3 adds to every table of records.
QStringList ChainColumns(const char* table, Dialect dialect) {
    // Each column is a separate ALTER TABLE statement, one for each of the four chain columns.
    const QString number = dialect == Dialect::Sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    QStringList statements;
    for (const QString& column : {QStringLiteral("chain_id TEXT"), QStringLiteral("chain_seq ") + number,
                                  QStringLiteral("previous_hash TEXT"), QStringLiteral("hash TEXT")})
        statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(QLatin1String(table), column);
    return statements;
}

// A table of the station's own file with the columns of a record and some of its own.
QString LocalRecordTable(const char* name, const QString& more) {
    // These tables are created at version 3 with the chain columns already in place, so no ALTER
    // step ever has to reach them.
    return QStringLiteral(
               "CREATE TABLE %1 (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
               "time_utc TEXT NOT NULL, station TEXT NOT NULL, user_name TEXT NOT NULL, program TEXT NOT "
               "NULL, "
               "port TEXT NOT NULL, factory_number INTEGER, firmware INTEGER, action TEXT NOT NULL, "
               "outcome TEXT NOT NULL, message TEXT NOT NULL, file_name TEXT NOT NULL, "
               "file_sha256 TEXT NOT NULL, comment TEXT NOT NULL, registers_before BLOB, registers_after "
               "BLOB, "
               "chain_id TEXT, chain_seq INTEGER, previous_hash TEXT, hash TEXT, %2)")
        .arg(QLatin1String(name), more);
}

QStringList ChainStep(Dialect dialect) {
    // Both dialects add the chain columns, received_utc and an index on (chain_id, chain_seq) to
    // records.
    QStringList step = ChainColumns("records", dialect);
    step << QStringLiteral("ALTER TABLE records ADD COLUMN received_utc TEXT")
         << QStringLiteral("CREATE INDEX records_chain ON records (chain_id, chain_seq)");
    if (dialect == Dialect::Sqlite) {
        // The outbox takes the same chain columns so that a record waiting there keeps its place
        // in the chain.
        step << ChainColumns("outbox", dialect)
             << QStringLiteral("CREATE TABLE chain_head (chain_id TEXT NOT NULL, seq INTEGER NOT NULL, "
                               "hash TEXT NOT NULL)")
             << LocalRecordTable("open_records", QStringLiteral("owner TEXT NOT NULL"))
             << LocalRecordTable("set_aside",
                                 QStringLiteral("reason TEXT NOT NULL, set_aside_utc TEXT NOT NULL"));
        return step;
    }
    // The server's own clock says when a record came, whatever the station's clock and the
    // INSERT say.
    step << QStringLiteral(
                "CREATE FUNCTION klt_record_received() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                "NEW.received_utc := to_char(clock_timestamp() AT TIME ZONE 'UTC', "
                "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'); RETURN NEW; END $$")
         << QStringLiteral("CREATE TRIGGER records_received BEFORE INSERT ON records FOR EACH ROW "
                           "EXECUTE FUNCTION klt_record_received()")
         // Stations add and read records; nobody but the tables' owner changes or removes one.
         << QStringLiteral("REVOKE ALL ON records, schema_version FROM PUBLIC")
         << QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                           "GRANT SELECT, INSERT ON records TO %1; GRANT SELECT ON schema_version TO %1; "
                           "GRANT USAGE ON SEQUENCE records_seq_seq TO %1; END IF; END $$")
                .arg(QLatin1String(kStationsRole));
    return step;
}

// The statements that take a database from version n - 1 to n.
QStringList Step(int version, Dialect dialect) {
    // Each case is one version; a version with no case adds no statements.
    switch (version) {
    case 1:
        // The version is stored as 0 here; Migrate sets the final number once every step has run.
        return {QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
                QStringLiteral("INSERT INTO schema_version (version) VALUES (0)"),
                RecordTable("records", dialect)};
    case 2: {
        QStringList step{
            QStringLiteral("CREATE INDEX records_factory_time ON records (factory_number, time_utc)"),
            QStringLiteral("CREATE INDEX records_time ON records (time_utc)")};
        // Only a station's own file keeps records that wait for the server.
        if (dialect == Dialect::Sqlite)
            step << RecordTable("outbox", dialect);
        return step;
    }
    case 3:
        return ChainStep(dialect);
    default:
        return {};
    }
}

// Each statement runs on a query of its own; error is written only on failure.
bool Exec(QSqlDatabase& db, const QString& statement, QString& error) {
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    error = query.lastError().text();
    return false;
}

} // namespace

// Returns 0 when the table is missing, and -1 when it cannot be read or holds no row.
int SchemaVersionOf(QSqlDatabase& db) {
    // Asked before the table is read: on PostgreSQL a failed statement spoils the whole
    // transaction the migration runs in.
    if (!db.tables().contains(QStringLiteral("schema_version")))
        return 0;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT version FROM schema_version")))
        return -1;
    return query.next() ? query.value(0).toInt() : -1;
}

MigrationResult Migrate(QSqlDatabase& db, Dialect dialect, QString& error, int& foundVersion) {
    // BEGIN IMMEDIATE takes SQLite's write lock at once, so two processes cannot both read an old
    // version and then both migrate.
    const QString begin =
        dialect == Dialect::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
    if (!Exec(db, begin, error))
        return MigrationResult::Failed;
    // Rolls back into a separate string, so error keeps the first failure instead of the
    // rollback's message.
    const auto fail = [&] {
        QString ignored;
        Exec(db, QStringLiteral("ROLLBACK"), ignored);
        return MigrationResult::Failed;
    };
    // The advisory lock is scoped to the transaction and is released at commit or rollback.
    if (dialect == Dialect::Postgres && !Exec(db, QLatin1String(kPostgresMigrationLock), error))
        return fail();
    // A file that is no database at all fails here already, before anything is written.
    QSqlQuery probe(db);
    if (dialect == Dialect::Sqlite && !probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        error = probe.lastError().text();
        return fail();
    }
    foundVersion = SchemaVersionOf(db);
    if (foundVersion < 0) {
        error = QStringLiteral("the table schema_version cannot be read");
        return fail();
    }
    // A newer version is left untouched: the transaction is rolled back, and foundVersion tells
    // the caller which version was found.
    if (foundVersion > kSchemaVersion) {
        QString ignored;
        Exec(db, QStringLiteral("ROLLBACK"), ignored);
        return MigrationResult::NewerVersion;
    }
    // For example, a database found at 1 with kSchemaVersion at 3 runs step 2, then step 3; the
    // first statement that fails rolls all of them back.
    for (int version = foundVersion + 1; version <= kSchemaVersion; ++version)
        for (const QString& statement : Step(version, dialect))
            if (!Exec(db, statement, error))
                return fail();
    // The version row is written only when a step ran; an up-to-date database just commits its
    // empty transaction.
    if (foundVersion < kSchemaVersion) {
        QSqlQuery update(db);
        update.prepare(QStringLiteral("UPDATE schema_version SET version = ?"));
        update.addBindValue(kSchemaVersion);
        if (!update.exec()) {
            error = update.lastError().text();
            return fail();
        }
    }
    // A failed commit still goes through the rollback and reports Failed.
    if (!Exec(db, QStringLiteral("COMMIT"), error))
        return fail();
    return MigrationResult::Ready;
}

} // namespace klt::history
