#include "history/Store.h"

#include "history/Schema.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace klt::history {
namespace {

QAtomicInt storeCount;

// SQLite's primary result codes that tell the user something.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteFull = 13;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteNotADatabase = 26;

constexpr int kRecordColumnCount = 20;

Status Classify(const QSqlError& error, const QString& where) {
    const QString detail = where + QStringLiteral(": ") + error.text();
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    if (!numeric)
        return {Problem::CannotOpen, detail};
    switch (code) {
    case kSqliteBusy:
    case kSqliteLocked:
        return {Problem::Locked, detail};
    case kSqliteCorrupt:
    case kSqliteNotADatabase:
        return {Problem::Corrupt, detail};
    case kSqliteFull:
        return {Problem::DiskFull, detail};
    case kSqliteCantOpen:
    default:
        return {Problem::CannotOpen, detail};
    }
}

// Whether the server answered the statement with a refusal of this record (bad data, no
// right to insert), as opposed to not answering in time or losing the connection, after
// which the record waits. PostgreSQL's SQLSTATE classes tell them apart: 08 connection,
// 40 rolled back, 53 resources, 55 lock not available, 57 cancelled (the statement time-out)
// or shut down, 58 and XX the server's own faults.
bool RefusedByServer(const QSqlError& error) {
    const QString state = error.nativeErrorCode();
    if (error.type() == QSqlError::ConnectionError || state.size() != 5)
        return false;
    static const QStringList kNotAnswered{QStringLiteral("08"), QStringLiteral("40"), QStringLiteral("53"),
                                          QStringLiteral("55"), QStringLiteral("57"), QStringLiteral("58"),
                                          QStringLiteral("XX")};
    return !kNotAnswered.contains(state.left(2));
}

QVariant OptionalNumber(const std::optional<std::int64_t>& number) {
    return number ? QVariant(static_cast<qlonglong>(*number)) : QVariant(QMetaType(QMetaType::LongLong));
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

std::string Utf8(const QVariant& value) {
    return value.toString().toStdString();
}

QVariant RegistersValue(const std::optional<Registers>& registers) {
    if (!registers)
        return QVariant(QMetaType(QMetaType::QByteArray));
    return QVariant(QByteArray::fromStdString(RegistersBytes(registers)));
}

std::optional<Registers> RegistersFromValue(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    return RegistersFromBytes(value.toByteArray().toStdString());
}

std::optional<std::int64_t> NumberOrNone(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    return value.toLongLong();
}

QVariant TextOrNone(const std::string& text) {
    return text.empty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(Text(text));
}

// The values of a record in the order of kRecordColumns.
QVariantList Values(const Record& record) {
    return {QVariant(Text(record.id)),
            QVariant(Text(record.timeUtc)),
            QVariant(Text(record.station)),
            QVariant(Text(record.user)),
            QVariant(Text(record.program)),
            QVariant(Text(record.port)),
            OptionalNumber(record.factoryNumber),
            OptionalNumber(record.firmware),
            QVariant(QString::fromLatin1(ActionName(record.action))),
            QVariant(QString::fromLatin1(OutcomeName(record.outcome))),
            QVariant(Text(record.message)),
            QVariant(Text(record.fileName)),
            QVariant(Text(record.fileSha256)),
            QVariant(Text(record.comment)),
            RegistersValue(record.before),
            RegistersValue(record.after),
            TextOrNone(record.chainId),
            record.chainId.empty() ? QVariant(QMetaType(QMetaType::LongLong))
                                   : QVariant(static_cast<qlonglong>(record.chainSeq)),
            TextOrNone(record.previousHash),
            TextOrNone(record.hash)};
}

QString Placeholders(int count) {
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// The record whose columns (in the order of kRecordColumns) start at column first.
Record RecordAt(const QSqlQuery& query, int first) {
    const auto at = [&](int column) { return query.value(first + column); };
    Record record;
    record.id = Utf8(at(0));
    record.timeUtc = Utf8(at(1));
    record.station = Utf8(at(2));
    record.user = Utf8(at(3));
    record.program = Utf8(at(4));
    record.port = Utf8(at(5));
    record.factoryNumber = NumberOrNone(at(6));
    record.firmware = NumberOrNone(at(7));
    record.action = ActionFromName(Utf8(at(8))).value_or(Action::Store);
    record.outcome = OutcomeFromName(Utf8(at(9))).value_or(Outcome::Failed);
    record.message = Utf8(at(10));
    record.fileName = Utf8(at(11));
    record.fileSha256 = Utf8(at(12));
    record.comment = Utf8(at(13));
    record.before = RegistersFromValue(at(14));
    record.after = RegistersFromValue(at(15));
    record.chainId = Utf8(at(16));
    record.chainSeq = at(17).toLongLong();
    record.previousHash = Utf8(at(18));
    record.hash = Utf8(at(19));
    return record;
}

// "2026-05-17" is the start of that day; a time without a zone is taken as UTC.
QString NormalisedTime(const QString& text) {
    if (text.isEmpty())
        return {};
    if (text.size() == 10)
        return text + QStringLiteral("T00:00:00.000Z");
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return text;
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString NowUtc() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The history says which sensors were changed by whom: other users of the computer have no
// business reading it, so the folder is made for its owner only, and the file too.
void PrepareLocalFile(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, kOwnerOnly | QFileDevice::ExeOwner);
    QFile file(path);
    if (!file.exists())
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly);
    else if ((file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        file.setPermissions(kOwnerOnly);
}

bool Exec(QSqlQuery& query, const QString& statement, const QVariantList& values = {}) {
    // On PostgreSQL the statement is prepared on the server, which can time out too (a locked
    // table); executing what was never prepared would only end in a misleading syntax error.
    if (!query.prepare(statement))
        return false;
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

} // namespace

Store::Store(Location location) : location_(std::move(location)) {
    const int number = storeCount.fetchAndAddRelaxed(1);
    localName_ = QStringLiteral("klt-history-local-%1").arg(number);
    serverName_ = QStringLiteral("klt-history-server-%1").arg(number);
}

Store::~Store() {
    for (const QString& name : {localName_, serverName_}) {
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
}

QString Store::ServerShown() const {
    return MaskedUrl(location_.serverUrl);
}

Status Store::OpenLocal() {
    if (localReady_)
        return {};
    if (!localBroken_.ok())
        return localBroken_;
    const QString where = QDir::toNativeSeparators(location_.localFile);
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

bool Store::ServerHeldOff(Status& status) const {
    if (serverAway_.ok() || QDeadlineTimer::current().deadline() >= serverRetryAt_)
        return false;
    status = serverAway_;
    return true;
}

void Store::ServerLost(const Status& status) {
    serverReady_ = false;
    serverAway_ = status;
    serverRetryAt_ = QDeadlineTimer::current().deadline() + kServerHoldOffMs;
    if (QSqlDatabase::contains(serverName_))
        QSqlDatabase::database(serverName_, false).close();
}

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

Status Store::Insert(QSqlDatabase& db, const char* table, const Record& record, const QString& where) {
    QSqlQuery query(db);
    if (Exec(query,
             QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (id) DO NOTHING")
                 .arg(QLatin1String(table), QLatin1String(kRecordColumns), Placeholders(kRecordColumnCount)),
             Values(record)))
        return {};
    return Classify(query.lastError(), where);
}

Status Store::KeepLocally(Record& record, const char* table) {
    const QString file = QDir::toNativeSeparators(location_.localFile);
    QSqlDatabase db = QSqlDatabase::database(localName_, false);
    QSqlQuery query(db);
    // The head is read and moved in one write transaction, so that the window and the tool
    // of one station, each with the file open, never give two records one place.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return Classify(query.lastError(), file);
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
    if (!Exec(query, QStringLiteral("DELETE FROM open_records WHERE id = ?"), id))
        return fail(query.lastError());
    if (!query.exec(QStringLiteral("COMMIT")))
        return fail(query.lastError());
    return {};
}

Status Store::Append(const Record& given) {
    Record record = given;
    Status local = OpenLocal();
    if (local.ok())
        local = KeepLocally(record, location_.serverUrl.isEmpty() ? "records" : "outbox");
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
    if (Status sent = Insert(server, "records", record, ServerShown()); !sent.ok()) {
        ServerLost({Problem::ServerAway, sent.detail});
        return local;
    }
    return {};
}

void Store::LetGoWhenNothingOpen() {
    const QMutexLocker locker(&OwnerMutex());
    const QString mine = ProcessOwner(location_.localFile, false);
    if (mine.isEmpty())
        return;
    QSqlQuery query(QSqlDatabase::database(localName_, false));
    if (Exec(query, QStringLiteral("SELECT count(*) FROM open_records WHERE owner = ?"), {mine}) &&
        query.next() && query.value(0).toInt() == 0)
        ReleaseProcessOwner(location_.localFile);
}

Status Store::Open(const Record& started) {
    if (Status local = OpenLocal(); !local.ok())
        return local;
    Record record = started;
    record.outcome = Outcome::Started;
    const QMutexLocker locker(&OwnerMutex());
    QSqlQuery query(QSqlDatabase::database(localName_, false));
    QVariantList values = Values(record);
    values << ProcessOwner(location_.localFile);
    if (Exec(query,
             QStringLiteral("INSERT OR REPLACE INTO open_records (%1, owner) VALUES (%2)")
                 .arg(QLatin1String(kRecordColumns), Placeholders(kRecordColumnCount + 1)),
             values))
        return {};
    return Classify(query.lastError(), QDir::toNativeSeparators(location_.localFile));
}

std::vector<Record> Store::LeftOpen(Status& status) {
    std::vector<Record> left;
    if (status = OpenLocal(); !status.ok())
        return left;
    const QString file = QDir::toNativeSeparators(location_.localFile);
    QSqlQuery query(QSqlDatabase::database(localName_, false));
    if (!query.exec(QStringLiteral("SELECT DISTINCT owner FROM open_records"))) {
        status = Classify(query.lastError(), file);
        return left;
    }
    QStringList gone;
    const QString mine = ProcessOwner(location_.localFile, false);
    while (query.next()) {
        const QString owner = query.value(0).toString();
        if (owner != mine && OwnerGone(location_.localFile, owner))
            gone << owner;
    }
    query.finish();
    for (const QString& owner : gone) {
        if (!Exec(query,
                  QStringLiteral("SELECT %1 FROM open_records WHERE owner = ? ORDER BY seq")
                      .arg(QLatin1String(kRecordColumns)),
                  {owner})) {
            status = Classify(query.lastError(), file);
            return left;
        }
        while (query.next()) {
            Record record = RecordAt(query, 0);
            record.outcome = Outcome::Interrupted;
            record.message = "interrupted \u2014 outcome unknown: the program ended before the action did" +
                             (record.message.empty() ? std::string() : " (" + record.message + ")");
            record.after.reset();
            left.push_back(std::move(record));
        }
        query.finish();
    }
    return left;
}

std::vector<Record> Store::CloseLeftOpen(Status& status) {
    std::vector<Record> closed;
    for (const Record& record : LeftOpen(status)) {
        if (status = Append(record);
            !status.ok() && status.problem != Problem::ServerAway && status.problem != Problem::Refused)
            return closed;
        closed.push_back(record);
    }
    return closed;
}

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
        query.finish();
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
            if (!Exec(local, QStringLiteral("DELETE FROM outbox WHERE seq = ?"), {seq}))
                return Classify(local.lastError(), file);
            if (!sent && !local.exec(QStringLiteral("COMMIT")))
                return Classify(local.lastError(), file);
        }
    }
}

std::vector<Record> Store::Select(QSqlDatabase& db, const char* table, const Filter& filter, Status& status,
                                  const QString& where) {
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
    sql += QStringLiteral(" ORDER BY time_utc DESC, seq DESC");
    if (filter.limit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        values << filter.limit;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    std::vector<Record> records;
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

int Store::Waiting() {
    if (location_.serverUrl.isEmpty() || !OpenLocal().ok())
        return 0;
    QSqlQuery query(QSqlDatabase::database(localName_, false));
    return query.exec(QStringLiteral("SELECT count(*) FROM outbox")) && query.next() ? query.value(0).toInt()
                                                                                     : 0;
}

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
    return {};
}

} // namespace klt::history
