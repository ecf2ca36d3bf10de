#pragma once

#include "history/Record.h"
#include "history/ServerUrl.h"

#include <QMutex>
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
    // The longest a server may take to answer one statement (a locked table, a server that
    // hangs) and to accept a connection. Once it has not answered, it is not asked again for
    // kServerHoldOffMs, so a command pays one time-out, not one per record.
    int serverTimeoutMs = 5000;
};

inline constexpr int kServerHoldOffMs = 20000;

// Why history is not being kept (or, for ServerAway and BadUrl, why records wait locally;
// for Refused, that the server refused a record, which is set aside, while the others went on).
enum class Problem { None, Locked, Corrupt, NewerVersion, DiskFull, CannotOpen, BadUrl, ServerAway, Refused };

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

// What checking the chains found: the first record of a chain that was changed, removed or
// slipped in after it was written.
struct ChainFinding {
    enum class Kind { Changed, Removed, Inserted };
    Kind kind = Kind::Changed;
    std::string chainId;
    std::int64_t place = 0; // the place in the chain where it shows
    std::string recordId;   // the record concerned (for Removed: the one after the gap, if any)
    std::string station;
    std::string timeUtc;
    std::string text; // one line for the user
};

struct Verification {
    std::int64_t records = 0;
    int chains = 0;
    std::int64_t unchained = 0; // kept before chains existed: nothing to check
    std::vector<ChainFinding> findings;
    bool ok() const { return findings.empty(); }
};

class Store {
public:
    explicit Store(Location location);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Keeps the record, as the next link of the station's chain. With a server it goes into the
    // outbox first and then, with every record waiting before it, to the server; ServerAway or
    // BadUrl then means it waits locally, Refused that some record was set aside. Any other
    // problem means it was not kept. A record opened with Open() under the same id is closed.
    Status Append(const Record& record);
    // Writes the record of an action that is under way into the local file, committed before
    // it returns, so that a program killed before the action ends still leaves a trace of it.
    Status Open(const Record& started);
    // Records opened by a program that has ended since without closing them: closed as
    // interrupted, outcome unknown. Records of programs that still run are left alone.
    std::vector<Record> CloseLeftOpen(Status& status);
    // The same records, made ready to close (interrupted, outcome unknown, nothing known after)
    // but not closed yet: a caller that is about to read the sensor may add what it holds now
    // and close them with Append. Another program closing them meanwhile keeps one of each.
    std::vector<Record> LeftOpen(Status& status);
    // Sends what waits in the outbox, oldest first, until the server stops taking records. A
    // record the server refuses is set aside with its reason and the others go on.
    Status Flush();
    // Records newest first. With a server, those on the server (call Flush first to include
    // the station's waiting ones); when it cannot be reached, those still waiting in the
    // outbox, with the status saying why.
    std::vector<Record> Find(const Filter& filter, Status& status);
    // Records waiting for the server; 0 without one.
    int Waiting();
    // Records the server refused, kept aside in the local file with the server's reason.
    int SetAside();
    // Checks every station's chain in the history (the server's, or the local file's).
    Verification Verify(Status& status);

    const Location& Where() const { return location_; }

private:
    Status OpenLocal();
    Status OpenServer();
    // The URL as messages show it: without its password.
    QString ServerShown() const;
    bool ServerHeldOff(Status& status) const;
    void ServerLost(const Status& status);
    // Chains the record and keeps it in the local table, closing its open record, in one
    // transaction.
    Status KeepLocally(Record& record, const char* table);
    // Once none of this run's records is open, its lock goes, file and all.
    void LetGoWhenNothingOpen();
    Status Insert(QSqlDatabase& db, const char* table, const Record& record, const QString& where);
    std::vector<Record> Select(QSqlDatabase& db, const char* table, const Filter& filter, Status& status,
                               const QString& where);

    Location location_;
    QString localName_;
    QString serverName_;
    bool localReady_ = false;
    bool serverReady_ = false;
    Status localBroken_; // a local file found unusable stays so for this store's life
    Status serverAway_;  // why the server is not asked again before serverRetryAt_
    qint64 serverRetryAt_ = 0;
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

// The id of this program's run for the records it opens, held (by a lock file beside the
// history) for as long as the program runs, so that another program can tell its open
// records from those of a program that has ended. Without make, empty until a record was
// opened.
QString ProcessOwner(const QString& localFile, bool make = true);
// Lets go of the lock once the run has no record open any more; OwnerMutex() held.
void ReleaseProcessOwner(const QString& localFile);
// Held while a record is opened, and while the lock is let go, so that no record is ever open
// under a lock let go.
QRecursiveMutex& OwnerMutex();
bool OwnerGone(const QString& localFile, const QString& owner);

} // namespace klt::history
