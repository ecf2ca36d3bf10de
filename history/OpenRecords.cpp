// Records opened before an action's first write, and those a program that has ended left open.
#include "history/Store.h"

#include "history/Schema.h"
#include "history/StoreRows.h"

#include <QDir>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace klt::history {

using namespace rows;

// Holds the owner mutex that Open also takes, so no record can be opened between the count and the
// release; the owner is let go only when the count reads exactly zero, and a failed query keeps
// it.
void Store::LetGoWhenNothingOpen() {
    const QMutexLocker locker(&OwnerMutex());
    // An empty owner means this process holds none, so there is nothing to count or release.
    const QString mine = ProcessOwner(location_.localFile, false);
    if (mine.isEmpty())
        return;
    QSqlQuery query(QSqlDatabase::database(localName_, false));
    if (Exec(query, QStringLiteral("SELECT count(*) FROM open_records WHERE owner = ?"), {mine}) &&
        query.next() && query.value(0).toInt() == 0)
        ReleaseProcessOwner(location_.localFile);
}

// Returns an empty Status once the row is in; on a failed OpenLocal or insert, it returns that
// error and nothing is written.
Status Store::Open(const Record& started) {
    if (Status local = OpenLocal(); !local.ok())
        return local;
    Record record = started;
    // The stored row reads as under way whatever outcome the caller passed in.
    record.outcome = Outcome::Started;
    const QMutexLocker locker(&OwnerMutex());
    QSqlQuery query(QSqlDatabase::database(localName_, false));
    QVariantList values = Values(record);
    // The owner goes last, after the record's own columns, matching the column list and the
    // placeholder count of kRecordColumnCount + 1 below.
    values << ProcessOwner(location_.localFile);
    // INSERT OR REPLACE: opening again with an id that is already open replaces that row instead
    // of failing on the unique id.
    if (Exec(query,
             QStringLiteral("INSERT OR REPLACE INTO open_records (%1, owner) VALUES (%2)")
                 .arg(QLatin1String(kRecordColumns), Placeholders(kRecordColumnCount + 1)),
             values))
        return {};
    return Classify(query.lastError(), QDir::toNativeSeparators(location_.localFile));
}

// Reads in two passes: it first collects the owners other than this process that OwnerGone reports
// as gone, then reads each one's rows in seq order. The rows are returned as Interrupted and left
// in the table; on a failure, status holds the error and the records read so far are returned.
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
    // The owners are collected in full and the query is finished before it is reused for the
    // per-owner reads.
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
            // A stored message "x" becomes the fixed text followed by " (x)"; an empty message
            // adds nothing.
            record.message = "interrupted \u2014 outcome unknown: the program ended before the action did" +
                             (record.message.empty() ? std::string() : " (" + record.message + ")");
            // The action never reported its end, so no after image is claimed.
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
        // ServerAway and Refused do not stop the loop, and the record still counts as closed; any
        // other failure returns only the records closed so far, with status set. If LeftOpen
        // fails, the loop has nothing to do and its status is returned.
        if (status = Append(record);
            !status.ok() && status.problem != Problem::ServerAway && status.problem != Problem::Refused)
            return closed;
        closed.push_back(record);
    }
    return closed;
}

} // namespace klt::history
