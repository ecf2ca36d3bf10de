// The store's side of a shared server: connecting with time limits, sending what waits in
// the outbox, and setting aside what the server refuses.
#include "history/Store.h"

#include "history/Schema.h"
#include "history/StoreRows.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace klt::history {

using namespace rows;

QString Store::ServerShown() const {
    return MaskedUrl(location_.serverUrl);
}

// True while a failure is recorded and its retry time has not come; the stored failure is handed
// back, so callers report the earlier reason without touching the network until serverRetryAt_
// passes.
bool Store::ServerHeldOff(Status& status) const {
    if (serverAway_.ok() || QDeadlineTimer::current().deadline() >= serverRetryAt_)
        return false;
    status = serverAway_;
    return true;
}

// Closes the named connection without reopening it, so that the next OpenServer sets it up and
// opens it anew once the hold-off of kServerHoldOffMs has passed.
void Store::ServerLost(const Status& status) {
    serverReady_ = false;
    serverAway_ = status;
    serverRetryAt_ = QDeadlineTimer::current().deadline() + kServerHoldOffMs;
    if (QSqlDatabase::contains(serverName_))
        QSqlDatabase::database(serverName_, false).close();
}

// A connection already made ready is used as it is. Otherwise, unless held off, the URL is parsed,
// the connection opened and the statement limit set, and the schema migrated. Any failure but a
// newer schema starts a hold-off.
Status Store::OpenServer() {
    if (serverReady_)
        return {};
    Status held;
    if (ServerHeldOff(held))
        return held;
    ServerAddress address;
    QString error;
    if (!ParseServerUrl(location_.serverUrl, address, error))
        return {Problem::BadUrl, error};
    // The named connection is reused if it exists (false: not opened here) and made with the QPSQL
    // driver only the first time.
    QSqlDatabase db = QSqlDatabase::contains(serverName_)
                          ? QSqlDatabase::database(serverName_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), serverName_);
    if (!db.isValid())
        return {Problem::ServerAway,
                address.shown + QStringLiteral(": the Qt PostgreSQL driver (QPSQL) is not installed")};
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setUserName(address.user);
    // Without a password of its own libpq takes PGPASSWORD or the password file.
    db.setPassword(address.password);
    db.setDatabaseName(address.database);
    // libpq counts whole seconds, at least two.
    QStringList options{
        QStringLiteral("connect_timeout=%1").arg(qMax(2, (location_.serverTimeoutMs + 999) / 1000))};
    // The connect time-out rounds up to whole seconds: 2500 ms gives (2500 + 999) / 1000 = 3, and
    // 500 ms gives 1, then 2. The URL's own options follow, joined by ';'.
    if (!address.options.isEmpty())
        options << address.options;
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        const Status away{Problem::ServerAway, address.shown + QStringLiteral(": ") + db.lastError().text()};
        ServerLost(away);
        return away;
    }
    // A locked table or a server that stops answering ends the statement, not the program.
    QSqlQuery limit(db);
    // A plain number is taken by PostgreSQL as milliseconds, so the same serverTimeoutMs applies
    // to each statement.
    if (!limit.exec(QStringLiteral("SET statement_timeout = %1").arg(location_.serverTimeoutMs))) {
        const Status away{Problem::ServerAway,
                          address.shown + QStringLiteral(": ") + limit.lastError().text()};
        ServerLost(away);
        return away;
    }
    int found = 0;
    switch (Migrate(db, Dialect::Postgres, error, found)) {
    case MigrationResult::Ready:
        serverReady_ = true;
        serverAway_ = {};
        return {};
    // No hold-off here and serverReady_ stays false, so each later call connects and finds the
    // newer schema again.
    case MigrationResult::NewerVersion:
        db.close();
        return {Problem::NewerVersion,
                QStringLiteral("%1: written by a newer program (schema version %2, this one knows %3)")
                    .arg(address.shown)
                    .arg(found)
                    .arg(kSchemaVersion)};
    case MigrationResult::Failed:
        break;
    }
    const Status away{Problem::ServerAway, address.shown + QStringLiteral(": ") + error};
    ServerLost(away);
    return away;
}

// A record already in the table by its id is skipped without error, so inserting it again
// succeeds. Classify reads the native error code as an SQLite result code.
Status Store::Insert(QSqlDatabase& db, const char* table, const Record& record, const QString& where) {
    QSqlQuery query(db);
    if (Exec(query,
             QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (id) DO NOTHING")
                 .arg(QLatin1String(table), QLatin1String(kRecordColumns), Placeholders(kRecordColumnCount)),
             Values(record)))
        return {};
    return Classify(query.lastError(), where);
}

// Without a server URL there is nothing to send. The outbox is emptied 100 records at a time in
// seq order, and the loop ends only on an error or an empty outbox.
Status Store::Flush() {
    if (location_.serverUrl.isEmpty())
        return {};
    if (Status local = OpenLocal(); !local.ok())
        return local;
    if (Status server = OpenServer(); !server.ok())
        return server;
    QSqlDatabase db = QSqlDatabase::database(localName_, false);
    QSqlDatabase server = QSqlDatabase::database(serverName_, false);
    const QString file = QDir::toNativeSeparators(location_.localFile);
    Status refused;
    for (;;) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT seq, %1 FROM outbox ORDER BY seq LIMIT 100")
                          .arg(QLatin1String(kRecordColumns)));
        if (!query.exec())
            return Classify(query.lastError(), file);
        std::vector<std::pair<qlonglong, Record>> batch;
        while (query.next()) {
            batch.emplace_back(query.value(0).toLongLong(), RecordAt(query, 1));
        }
        // The reading is ended before any row of the outbox is deleted through the same
        // connection.
        query.finish();
        // An emptied outbox gives ok, or the refusal of the last record set aside during this
        // flush.
        if (batch.empty())
            return refused;
        for (const auto& [seq, record] : batch) {
            // Sent first, forgotten locally after: a record whose deletion is lost is sent
            // again and the server keeps it once, by its id.
            QSqlQuery insert(server);
            const bool sent =
                Exec(insert,
                     QStringLiteral("INSERT INTO records (%1) VALUES (%2) ON CONFLICT (id) DO NOTHING")
                         .arg(QLatin1String(kRecordColumns), Placeholders(kRecordColumnCount)),
                     Values(record));
            QSqlQuery local(db);
            // A failure the server did not answer with a refusal stops the flush: the record stays
            // in the outbox and the server is held off.
            if (!sent && !RefusedByServer(insert.lastError())) {
                const Status away{Problem::ServerAway,
                                  ServerShown() + QStringLiteral(": ") + insert.lastError().text()};
                ServerLost(away);
                return away;
            }
            if (!sent) {
                // The server's word on this record: it waits aside with the reason, so that the
                // records after it are not held up behind it for ever.
                const QString reason = insert.lastError().databaseText();
                QVariantList values = Values(record);
                values << reason << NowUtc();
                // The copy into set_aside and the deletion from the outbox are one transaction, so
                // a refused record is never lost from both. The record's 20 values plus reason and
                // time fill 22 placeholders.
                if (!local.exec(QStringLiteral("BEGIN IMMEDIATE")) ||
                    !Exec(local,
                          QStringLiteral(
                              "INSERT OR REPLACE INTO set_aside (%1, reason, set_aside_utc) VALUES (%2)")
                              .arg(QLatin1String(kRecordColumns), Placeholders(kRecordColumnCount + 2)),
                          values)) {
                    const Status status = Classify(local.lastError(), file);
                    local.exec(QStringLiteral("ROLLBACK"));
                    return status;
                }
                refused = {Problem::Refused, ServerShown() + QStringLiteral(": ") + reason};
            }
            // For a sent record this deletion commits on its own; if it fails, the next flush
            // sends the record again and the server skips it by its id.
            if (!Exec(local, QStringLiteral("DELETE FROM outbox WHERE seq = ?"), {seq}))
                return Classify(local.lastError(), file);
            // Only the refused branch began a transaction, so only it commits here.
            if (!sent && !local.exec(QStringLiteral("COMMIT")))
                return Classify(local.lastError(), file);
        }
    }
}

} // namespace klt::history
