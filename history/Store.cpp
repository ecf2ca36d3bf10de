#include "history/Store.h"

#include "history/Schema.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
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
    QDir().mkpath(QFileInfo(location_.localFile).absolutePath());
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

Status Store::OpenServer() {
    if (serverReady_)
        return {};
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
    db.setPassword(address.password);
    db.setDatabaseName(address.database);
    db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    if (!db.open())
        return {Problem::ServerAway, address.shown + QStringLiteral(": ") + db.lastError().text()};
    int found = 0;
    switch (Migrate(db, Dialect::Postgres, error, found)) {
    case MigrationResult::Ready:
        serverReady_ = true;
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
    db.close();
    return {Problem::ServerAway, address.shown + QStringLiteral(": ") + error};
}

Status Store::Insert(QSqlDatabase& db, const char* table, const Record& record, const QString& where) {
    QSqlQuery query(db);
    query.prepare(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT (id) DO NOTHING")
            .arg(QLatin1String(table), QLatin1String(kRecordColumns)));
    for (const QVariant& value :
         {QVariant(Text(record.id)), QVariant(Text(record.timeUtc)), QVariant(Text(record.station)),
          QVariant(Text(record.user)), QVariant(Text(record.program)), QVariant(Text(record.port)),
          OptionalNumber(record.factoryNumber), OptionalNumber(record.firmware),
          QVariant(QString::fromLatin1(ActionName(record.action))),
          QVariant(QString::fromLatin1(OutcomeName(record.outcome))), QVariant(Text(record.message)),
          QVariant(Text(record.fileName)), QVariant(Text(record.fileSha256)), QVariant(Text(record.comment)),
          RegistersValue(record.before), RegistersValue(record.after)})
        query.addBindValue(value);
    if (query.exec())
        return {};
    return Classify(query.lastError(), where);
}

Status Store::Append(const Record& record) {
    const QString file = QDir::toNativeSeparators(location_.localFile);
    if (location_.serverUrl.isEmpty()) {
        if (Status opened = OpenLocal(); !opened.ok())
            return opened;
        QSqlDatabase db = QSqlDatabase::database(localName_, false);
        return Insert(db, "records", record, file);
    }
    Status local = OpenLocal();
    if (local.ok()) {
        QSqlDatabase db = QSqlDatabase::database(localName_, false);
        local = Insert(db, "outbox", record, file);
    }
    if (local.ok())
        return Flush();
    // The outbox cannot take it: straight to the server, or it is not kept.
    if (Status server = OpenServer(); !server.ok())
        return local;
    QSqlDatabase server = QSqlDatabase::database(serverName_, false);
    if (Status sent = Insert(server, "records", record, location_.serverUrl); !sent.ok()) {
        serverReady_ = false;
        return local;
    }
    return {};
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
            return {};
        for (const auto& [seq, record] : batch) {
            // Sent first, forgotten locally after: a record whose deletion is lost is sent
            // again and the server keeps it once, by its id.
            if (Status sent = Insert(server, "records", record, location_.serverUrl); !sent.ok()) {
                serverReady_ = false;
                server.close();
                return {Problem::ServerAway, sent.detail};
            }
            QSqlQuery remove(db);
            remove.prepare(QStringLiteral("DELETE FROM outbox WHERE seq = ?"));
            remove.addBindValue(seq);
            if (!remove.exec())
                return Classify(remove.lastError(), file);
        }
    }
}

std::vector<Record> Store::Select(QSqlDatabase& db, const char* table, const Filter& filter, Status& status,
                                  const QString& where) {
    QString sql =
        QStringLiteral("SELECT %1 FROM %2").arg(QLatin1String(kRecordColumns), QLatin1String(table));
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
    query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    std::vector<Record> records;
    if (!query.exec()) {
        status = Classify(query.lastError(), where);
        return records;
    }
    while (query.next()) {
        records.push_back(RecordAt(query, 0));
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
        std::vector<Record> records = Select(db, "records", filter, status, location_.serverUrl);
        if (status.ok())
            return records;
        serverReady_ = false;
        status.problem = Problem::ServerAway;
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

QString DescribeProblem(const Status& status) {
    switch (status.problem) {
    case Problem::None:
        return {};
    case Problem::Locked:
        return QStringLiteral("the history file is locked by another program (%1)").arg(status.detail);
    case Problem::Corrupt:
        return QStringLiteral("the history file is damaged and is left as it is (%1)").arg(status.detail);
    case Problem::NewerVersion:
        return QStringLiteral("the history database was written by a newer program (%1)").arg(status.detail);
    case Problem::DiskFull:
        return QStringLiteral("the disk is full (%1)").arg(status.detail);
    case Problem::CannotOpen:
        return QStringLiteral("the history file cannot be opened (%1)").arg(status.detail);
    case Problem::BadUrl:
        return QStringLiteral("the history server's connection string is wrong: %1").arg(status.detail);
    case Problem::ServerAway:
        return QStringLiteral("the history server cannot be reached (%1)").arg(status.detail);
    }
    return {};
}

} // namespace klt::history
