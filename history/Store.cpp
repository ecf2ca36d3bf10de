/*
 * Keeps history records in a local SQLite file or, when a server URL is set, in a local outbox
 * that is then flushed to the server. Each record passes through KeepLocally, which links it into
 * the station's hash chain inside one write transaction. Find reads the server first and falls
 * back to the local outbox. OpenLocal opens and migrates the file lazily and on every call,
 * remembering a corrupt or newer file for the store's whole life. Every Store uses its own
 * connection names, numbered by a process-wide counter.
 */
#include "history/Store.h"

#include "history/Schema.h"
#include "history/StoreRows.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace klt::history {
namespace {

using namespace rows;

// QSqlDatabase connections are registered process-wide by name, so each Store takes a distinct
// number; the atomic add keeps stores made on different threads apart.
QAtomicInt storeCount;

// Brings a filter bound to the stored form "yyyy-MM-ddTHH:mm:ss.zzzZ", so that comparing text
// matches time order. For example "2026-05-17" becomes "2026-05-17T00:00:00.000Z", and
// "2026-05-17T14:03:59Z" becomes "2026-05-17T14:03:59.000Z". Text that does not parse is passed on
// unchanged.
QString NormalisedTime(const QString& text) {
    if (text.isEmpty())
        return {};
    if (text.size() == 10)
        return text + QStringLiteral("T00:00:00.000Z");
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return text;
    // A time given without a zone is taken as UTC rather than converted, so "2026-05-17T14:03"
    // means 14:03 UTC.
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The history says which sensors were changed by whom: other users of the computer have no
// business reading it, so the folder is made for its owner only, and the file too.
void PrepareLocalFile(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    // The folder's permissions are set only when this call created it; an existing folder is left
    // as it is.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, kOwnerOnly | QFileDevice::ExeOwner);
    QFile file(path);
    // NewOnly creates an empty file without ever truncating one that appeared meanwhile; an
    // existing file with bits beyond owner and current user is cut back to owner-only.
    if (!file.exists())
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly);
    else if ((file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        file.setPermissions(kOwnerOnly);
}

} // namespace

using namespace rows;

Store::Store(Location location) : location_(std::move(location)) {
    const int number = storeCount.fetchAndAddRelaxed(1);
    localName_ = QStringLiteral("klt-history-local-%1").arg(number);
    serverName_ = QStringLiteral("klt-history-server-%1").arg(number);
}

// Each handle is a temporary that dies within its statement, so no QSqlDatabase copy is alive when
// removeDatabase runs.
Store::~Store() {
    for (const QString& name : {localName_, serverName_}) {
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
}

// Cheap to call before every operation: it returns at once once ready, or with the remembered
// failure once the file was found corrupt or newer.
Status Store::OpenLocal() {
    if (localReady_)
        return {};
    if (!localBroken_.ok())
        return localBroken_;
    const QString where = QDir::toNativeSeparators(location_.localFile);
    // After an earlier failed open (a locked file, say), the same named connection is reused
    // rather than added twice.
    QSqlDatabase db = QSqlDatabase::contains(localName_)
                          ? QSqlDatabase::database(localName_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), localName_);
    if (!db.isValid())
        return {Problem::CannotOpen,
                where + QStringLiteral(": the Qt SQLite driver (QSQLITE) is not installed")};
    PrepareLocalFile(location_.localFile);
    db.setDatabaseName(location_.localFile);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(location_.busyTimeoutMs));
    if (!db.open())
        return Classify(db.lastError(), where);
    QString error;
    int found = 0;
    // Migrate reports the version it found, which goes into the NewerVersion message.
    switch (Migrate(db, Dialect::Sqlite, error, found)) {
    case MigrationResult::Ready:
        localReady_ = true;
        return {};
    case MigrationResult::NewerVersion:
        db.close();
        localBroken_ = {
            Problem::NewerVersion,
            QStringLiteral("%1: written by a newer program (schema version %2, this one knows %3)")
                .arg(where)
                .arg(found)
                .arg(kSchemaVersion)};
        return localBroken_;
    case MigrationResult::Failed:
        break;
    }
    // A failed migration is classified by a trivial query, so that a damaged or locked file is
    // told apart from a plain failure; for CannotOpen the migration's own words replace the
    // driver's.
    QSqlQuery probe(db);
    probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    Status status = Classify(probe.lastError().isValid() ? probe.lastError() : db.lastError(), where);
    if (status.problem == Problem::CannotOpen)
        status.detail = where + QStringLiteral(": ") + error;
    db.close();
    // A corrupt file is kept as it is for whoever can rescue it; a locked one may free up.
    if (status.problem == Problem::Corrupt)
        localBroken_ = status;
    return status;
}

// BEGIN IMMEDIATE takes the write lock before the head is read. Without a head row, a new chain
// starts at seq 0 with kChainStart. Worked example: a head of seq 7 and hash H gives the record
// seq 8 and previous hash H, and the head moves to 8 and the record's hash.
Status Store::KeepLocally(Record& record, const char* table) {
    const QString file = QDir::toNativeSeparators(location_.localFile);
    QSqlDatabase db = QSqlDatabase::database(localName_, false);
    QSqlQuery query(db);
    // The head is read and moved in one write transaction, so that the window and the tool
    // of one station, each with the file open, never give two records one place.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return Classify(query.lastError(), file);
    // Every failure after BEGIN rolls back, so that neither the head nor the table is left half
    // written.
    const auto fail = [&](const QSqlError& error) {
        QSqlQuery rollback(db);
        rollback.exec(QStringLiteral("ROLLBACK"));
        return Classify(error, file);
    };
    const QVariantList id{Text(record.id)};
    // A record handed over twice (a writer that retried) is kept once, in its first place.
    if (!Exec(query, QStringLiteral("SELECT count(*) FROM %1 WHERE id = ?").arg(QLatin1String(table)), id) ||
        !query.next())
        return fail(query.lastError());
    const bool known = query.value(0).toInt() > 0;
    // The count's result set is released before the same query runs its next statement.
    query.finish();
    if (!known) {
        if (!query.exec(QStringLiteral("SELECT chain_id, seq, hash FROM chain_head")))
            return fail(query.lastError());
        std::int64_t seq = 0;
        std::string previous = kChainStart;
        std::string chain;
        if (query.next()) {
            chain = Utf8(query.value(0));
            seq = query.value(1).toLongLong();
            previous = Utf8(query.value(2));
        }
        query.finish();
        if (chain.empty()) {
            chain = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
            if (!Exec(query, QStringLiteral("INSERT INTO chain_head (chain_id, seq, hash) VALUES (?, 0, ?)"),
                      {Text(chain), Text(kChainStart)}))
                return fail(query.lastError());
        }
        record.chainId = chain;
        record.chainSeq = seq + 1;
        record.previousHash = previous;
        record.hash = ContentHash(record);
        if (!Exec(query,
                  QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(QLatin1String(table), QLatin1String(kRecordColumns),
                           Placeholders(kRecordColumnCount)),
                  Values(record)) ||
            !Exec(query, QStringLiteral("UPDATE chain_head SET seq = ?, hash = ?"),
                  {static_cast<qlonglong>(record.chainSeq), Text(record.hash)}))
            return fail(query.lastError());
    }
    // Runs for a duplicate too, so that a retried record still closes its open record.
    if (!Exec(query, QStringLiteral("DELETE FROM open_records WHERE id = ?"), id))
        return fail(query.lastError());
    if (!query.exec(QStringLiteral("COMMIT")))
        return fail(query.lastError());
    return {};
}

// Works on a copy because KeepLocally fills in the chain fields and hash. Without a server, the
// local status is the result; with the local keep done, Flush's status is.
Status Store::Append(const Record& given) {
    Record record = given;
    Status local = OpenLocal();
    if (local.ok())
        local = KeepLocally(record, location_.serverUrl.isEmpty() ? "records" : "outbox");
    // The owner lock is only considered for release after a successful local keep.
    if (local.ok())
        LetGoWhenNothingOpen();
    if (location_.serverUrl.isEmpty())
        return local;
    if (local.ok())
        return Flush();
    // The outbox cannot take it: straight to the server, outside the chain, or it is not kept.
    if (Status server = OpenServer(); !server.ok())
        return local;
    QSqlDatabase server = QSqlDatabase::database(serverName_, false);
    // If the direct insert fails, the server is marked away and the local problem is reported; if
    // it succeeds, the result is ok even though the local file failed.
    if (Status sent = Insert(server, "records", record, ServerShown()); !sent.ok()) {
        ServerLost({Problem::ServerAway, sent.detail});
        return local;
    }
    return {};
}

std::vector<Record> Store::Select(QSqlDatabase& db, const char* table, const Filter& filter, Status& status,
                                  const QString& where) {
    // Only the records table has received_utc; it is selected after the kRecordColumnCount record
    // columns and read at that index.
    const bool received = qstrcmp(table, "records") == 0;
    QString sql = QStringLiteral("SELECT %1%2 FROM %3")
                      .arg(QLatin1String(kRecordColumns),
                           received ? QStringLiteral(", received_utc") : QString(), QLatin1String(table));
    QStringList conditions;
    QVariantList values;
    if (filter.factoryNumber) {
        conditions << QStringLiteral("factory_number = ?");
        values << static_cast<qlonglong>(*filter.factoryNumber);
    }
    if (!filter.sinceUtc.isEmpty()) {
        conditions << QStringLiteral("time_utc >= ?");
        values << NormalisedTime(filter.sinceUtc);
    }
    if (!filter.untilUtc.isEmpty()) {
        conditions << QStringLiteral("time_utc < ?");
        values << NormalisedTime(filter.untilUtc);
    }
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // Newest first, with seq breaking ties between records of the same time; the limit is bound as
    // a parameter like the other values.
    sql += QStringLiteral(" ORDER BY time_utc DESC, seq DESC");
    if (filter.limit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        values << filter.limit;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    std::vector<Record> records;
    // On a failed query, status carries the reason and the list is empty.
    if (!Exec(query, sql, values)) {
        status = Classify(query.lastError(), where);
        return records;
    }
    while (query.next()) {
        records.push_back(RecordAt(query, 0));
        if (received)
            records.back().receivedUtc = Utf8(query.value(kRecordColumnCount));
    }
    return records;
}

std::vector<Record> Store::Find(const Filter& filter, Status& status) {
    status = {};
    const QString file = QDir::toNativeSeparators(location_.localFile);
    if (location_.serverUrl.isEmpty()) {
        if (status = OpenLocal(); !status.ok())
            return {};
        QSqlDatabase db = QSqlDatabase::database(localName_, false);
        return Select(db, "records", filter, status, file);
    }
    // A server that opens but fails the select is marked away, and the call falls back to the
    // outbox like one that never opened.
    if (Status server = OpenServer(); server.ok()) {
        QSqlDatabase db = QSqlDatabase::database(serverName_, false);
        std::vector<Record> records = Select(db, "records", filter, status, ServerShown());
        if (status.ok())
            return records;
        status.problem = Problem::ServerAway;
        ServerLost(status);
    } else {
        status = server;
    }
    // In the fallback, the returned status stays the server's reason unless the local file fails
    // too, in which case the local problem replaces it.
    if (Status local = OpenLocal(); !local.ok()) {
        status = local;
        return {};
    }
    QSqlDatabase db = QSqlDatabase::database(localName_, false);
    Status localStatus;
    std::vector<Record> waiting = Select(db, "outbox", filter, localStatus, file);
    if (!localStatus.ok())
        status = localStatus;
    return waiting;
}

// Returns 0 also when the local file cannot be opened or the count fails, so 0 does not prove an
// empty outbox.
int Store::Waiting() {
    if (location_.serverUrl.isEmpty() || !OpenLocal().ok())
        return 0;
    QSqlQuery query(QSqlDatabase::database(localName_, false));
    return query.exec(QStringLiteral("SELECT count(*) FROM outbox")) && query.next() ? query.value(0).toInt()
                                                                                     : 0;
}

// Counted whether or not a server is set, and likewise 0 on any failure.
int Store::SetAside() {
    if (!OpenLocal().ok())
        return 0;
    QSqlQuery query(QSqlDatabase::database(localName_, false));
    return query.exec(QStringLiteral("SELECT count(*) FROM set_aside")) && query.next()
               ? query.value(0).toInt()
               : 0;
}

QString DescribeProblem(const Status& status) {
    // Whatever the driver repeated of the connection string goes without its password.
    const QString detail = MaskedUrl(status.detail);
    switch (status.problem) {
    case Problem::None:
        return {};
    case Problem::Locked:
        return QStringLiteral("the history file is locked by another program (%1)").arg(detail);
    case Problem::Corrupt:
        return QStringLiteral("the history file is damaged and is left as it is (%1)").arg(detail);
    case Problem::NewerVersion:
        return QStringLiteral("the history database was written by a newer program (%1)").arg(detail);
    case Problem::DiskFull:
        return QStringLiteral("the disk is full (%1)").arg(detail);
    case Problem::CannotOpen:
        return QStringLiteral("the history file cannot be opened (%1)").arg(detail);
    case Problem::BadUrl:
        return QStringLiteral("the history server's connection string is wrong: %1").arg(detail);
    case Problem::ServerAway:
        return QStringLiteral("the history server cannot be reached (%1)").arg(detail);
    case Problem::Refused:
        return QStringLiteral(
                   "a record was refused by the history server (%1) and is set aside in the local file")
            .arg(detail);
    }
    // Reached only for a value outside the enumerators.
    return {};
}

} // namespace klt::history
