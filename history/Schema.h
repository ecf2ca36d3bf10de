#pragma once

#include <QSqlDatabase>
#include <QString>

// The tables of the history, the same in the local file and on a shared server, with a
// version number so that a later program can move an older database forward.
namespace klt::history {

// Version 1: the records. Version 2: indexes on factory number and time for the History
// window's filters, and the local outbox of records waiting for the server. Version 3: each
// station's hash chain and the server's own time of receipt; locally the chain's head, the
// records opened before an action's first write, and the records a server refused.
inline constexpr int kSchemaVersion = 3;

enum class Dialect { Sqlite, Postgres };

// The columns of a record in the order they are written and read, the same in records and
// outbox.
inline constexpr const char* kRecordColumns =
    "id, time_utc, station, user_name, program, port, factory_number, firmware, action, outcome, message, "
    "file_name, file_sha256, comment, registers_before, registers_after, chain_id, chain_seq, previous_hash, "
    "hash";

// On a shared server the stations' login roles belong to this group, which may only read and
// add records; the role that creates the tables owns them.
inline constexpr const char* kStationsRole = "klt_stations";

// The version the database holds: 0 for an empty one, -1 when it cannot be read.
int SchemaVersionOf(QSqlDatabase& db);

enum class MigrationResult { Ready, NewerVersion, Failed };

// Brings the database to kSchemaVersion in one transaction; a database written by a newer
// program is left exactly as it is. On Failed, error holds the driver's words.
MigrationResult Migrate(QSqlDatabase& db, Dialect dialect, QString& error, int& foundVersion);

} // namespace klt::history
