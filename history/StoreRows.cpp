// What the tables of the history hold, row by row: a record's values in the order of its
// columns, and what the database's answer means for the user.
#include "history/StoreRows.h"

#include "history/Schema.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace klt::history::rows {
namespace {

// SQLite's primary result codes that tell the user something.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteFull = 13;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteNotADatabase = 26;

QVariant OptionalNumber(const std::optional<std::int64_t>& number) {
    return number ? QVariant(static_cast<qlonglong>(*number)) : QVariant(QMetaType(QMetaType::LongLong));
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

} // namespace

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

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

std::string Utf8(const QVariant& value) {
    return value.toString().toStdString();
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
QString NowUtc() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

bool Exec(QSqlQuery& query, const QString& statement, const QVariantList& values) {
    // On PostgreSQL the statement is prepared on the server, which can time out too (a locked
    // table); executing what was never prepared would only end in a misleading syntax error.
    if (!query.prepare(statement))
        return false;
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

} // namespace klt::history::rows
