#pragma once

#include "history/Record.h"
#include "history/Store.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <optional>
#include <string>

// The rows of the history's tables as the store's parts share them: a record's values in the
// order of kRecordColumns and back, statements with values bound, and what an error means.
namespace klt::history::rows {

inline constexpr int kRecordColumnCount = 20;

// What the history file and the driver said, as the user's problem.
Status Classify(const QSqlError& error, const QString& where);
// Whether the server refused the record itself (as opposed to not answering in time or
// losing the connection, after which the record waits).
bool RefusedByServer(const QSqlError& error);
QString Text(const std::string& text);
std::string Utf8(const QVariant& value);
// The values of a record in the order of kRecordColumns.
QVariantList Values(const Record& record);
// "?, ?, ..." for count values.
QString Placeholders(int count);
// The record whose columns (in the order of kRecordColumns) start at column first.
Record RecordAt(const QSqlQuery& query, int first);
QString NowUtc();
// Prepares the statement, binds the values and runs it; false with the error in the query.
bool Exec(QSqlQuery& query, const QString& statement, const QVariantList& values = {});

} // namespace klt::history::rows
