#pragma once

#include "history/Record.h"
#include "history/ServerUrl.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

// Where records are kept, and the reading and writing of them. A Store belongs to the thread
// that made it: each has database connections of its own, named after it.
namespace klt::history {

struct Location {
    QString localFile;        // history.sqlite: the records, or with a server the outbox
    QString serverUrl;        // empty: the local file is the history
    int busyTimeoutMs = 5000; // how long a write waits for another program holding the file
};

// Why history is not being kept (or, for ServerAway and BadUrl, why records wait locally).
enum class Problem { None, Locked, Corrupt, NewerVersion, DiskFull, CannotOpen, BadUrl, ServerAway };

struct Status {
    Problem problem = Problem::None;
    QString detail; // the file or server and the driver's words
    bool ok() const { return problem == Problem::None; }
};

struct Filter {
    std::optional<std::int64_t> factoryNumber;
    QString sinceUtc; // inclusive, "2026-05-17" or "2026-05-17T14:03:59Z"
    QString untilUtc; // exclusive
    int limit = 0;    // 0: all
};

class Store {
public:
    explicit Store(Location location);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Keeps the record. With a server it goes into the outbox first and then, with every
    // record waiting before it, to the server; ServerAway or BadUrl then means it waits
    // locally. Any other problem means it was not kept.
    Status Append(const Record& record);
    // Sends what waits in the outbox, oldest first, until the server stops taking records.
    Status Flush();
    // Records newest first. With a server, those on the server (call Flush first to include
    // the station's waiting ones); when it cannot be reached, those still waiting in the
    // outbox, with the status saying why.
    std::vector<Record> Find(const Filter& filter, Status& status);
    // Records waiting for the server; 0 without one.
    int Waiting();

    const Location& Where() const { return location_; }

private:
    Status OpenLocal();
    Status OpenServer();
    Status Insert(QSqlDatabase& db, const char* table, const Record& record, const QString& where);
    std::vector<Record> Select(QSqlDatabase& db, const char* table, const Filter& filter, Status& status,
                               const QString& where);

    Location location_;
    QString localName_;
    QString serverName_;
    bool localReady_ = false;
    bool serverReady_ = false;
    Status localBroken_; // a local file found unusable stays so for this store's life
};

// What the history file, the server and the driver said, as one line for a message.
QString DescribeProblem(const Status& status);

// Fills what every record of this program and computer shares: id, time, station, user and
// program.
void Stamp(Record& record, const QString& program);

// The SHA-256 of the file, hex; empty when it cannot be read.
std::string FileSha256(const QString& path);

// history.sqlite in the user's data folder.
QString DefaultLocalFile();

} // namespace klt::history
