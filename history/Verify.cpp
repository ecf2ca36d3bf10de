// Checking the stations' chains: every record must hash to what it carries, follow the record
// before it in its station's chain, and take the next place; the station's own file knows how
// long its chain is.
#include "history/Store.h"

#include "history/Schema.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <map>

namespace klt::history {
namespace {

using Kind = ChainFinding::Kind;

std::string Utf8(const QVariant& value) {
    return value.toString().toStdString();
}

ChainFinding Finding(Kind kind, const Record& record, std::int64_t place, std::string text) {
    return {kind, record.chainId, place, record.id, record.station, record.timeUtc, std::move(text)};
}

std::string Named(const Record& record) {
    return "record " + record.id + " (" + record.station + ", " + record.timeUtc + ", place " +
           std::to_string(record.chainSeq) + ")";
}

// The first fault of one chain, in the order of its places; nullopt when it holds.
std::optional<ChainFinding> CheckChain(const std::vector<Record>& chain, std::int64_t expectedLength,
                                       const std::map<std::int64_t, std::string>& setAside) {
    std::int64_t expected = 1;
    std::string previous = kChainStart;
    for (std::size_t index = 0; index < chain.size(); ++index) {
        const Record& record = chain[index];
        if (record.chainSeq < expected)
            return Finding(Kind::Inserted, record, record.chainSeq,
                           Named(record) + " takes a place another record holds: it was inserted");
        if (record.chainSeq > expected) {
            std::string text = "the record at place " + std::to_string(expected) + " before " +
                               Named(record) + " is missing: removed";
            if (record.chainSeq > expected + 1)
                text = "the records at places " + std::to_string(expected) + " to " +
                       std::to_string(record.chainSeq - 1) + " before " + Named(record) +
                       " are missing: removed";
            if (const auto aside = setAside.find(expected); aside != setAside.end())
                text += " (this station set it aside when the server refused it: " + aside->second + ")";
            return Finding(Kind::Removed, record, expected, text);
        }
        if (ContentHash(record) != record.hash)
            return Finding(Kind::Changed, record, record.chainSeq,
                           Named(record) + " was changed after it was written");
        if (record.previousHash != previous)
            return Finding(Kind::Inserted, record, record.chainSeq,
                           Named(record) +
                               " does not follow the record before it: it was inserted, or the one "
                               "before it was rewritten");
        previous = record.hash;
        ++expected;
    }
    // Only the station itself knows how long its chain is: records beyond that were not
    // written by it, records missing at the end were removed.
    if (expectedLength > 0 && !chain.empty() && chain.back().chainSeq > expectedLength) {
        const auto beyond = std::find_if(chain.begin(), chain.end(), [&](const Record& record) {
            return record.chainSeq > expectedLength;
        });
        return Finding(Kind::Inserted, *beyond, beyond->chainSeq,
                       Named(*beyond) + " lies beyond the last record this station wrote: it was inserted");
    }
    if (expectedLength >= expected && !chain.empty()) {
        const Record& last = chain.back();
        ChainFinding finding =
            Finding(Kind::Removed, last, expected,
                    "the records after " + Named(last) + " up to place " + std::to_string(expectedLength) +
                        ", which this station wrote, are missing: removed");
        finding.recordId.clear();
        return finding;
    }
    return std::nullopt;
}

} // namespace

Verification Store::Verify(Status& status) {
    Verification result;
    status = OpenLocal();
    const bool localOk = status.ok();
    const QString file = QDir::toNativeSeparators(location_.localFile);
    // What this station knows of its own chain: how far it reaches, and which records of it
    // are not (yet) where the records are.
    std::string ownChain;
    std::int64_t ownLength = 0;
    std::int64_t ownWaiting = 0;
    std::map<std::int64_t, std::string> setAside;
    if (localOk) {
        QSqlQuery query(QSqlDatabase::database(localName_, false));
        if (query.exec(QStringLiteral("SELECT chain_id, seq FROM chain_head")) && query.next()) {
            ownChain = Utf8(query.value(0));
            ownLength = query.value(1).toLongLong();
        }
        query.finish();
        if (query.exec(QStringLiteral("SELECT chain_seq, reason FROM set_aside WHERE chain_id IS NOT NULL")))
            while (query.next())
                setAside[query.value(0).toLongLong()] = Utf8(query.value(1));
        query.finish();
        if (!location_.serverUrl.isEmpty() && query.exec(QStringLiteral("SELECT count(*) FROM outbox")) &&
            query.next())
            ownWaiting = query.value(0).toLongLong();
    } else if (location_.serverUrl.isEmpty()) {
        return result;
    }

    QSqlDatabase db;
    QString where = file;
    if (location_.serverUrl.isEmpty()) {
        db = QSqlDatabase::database(localName_, false);
    } else {
        if (status = OpenServer(); !status.ok())
            return result;
        db = QSqlDatabase::database(serverName_, false);
        where = ServerShown();
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT %1 FROM records ORDER BY chain_id, chain_seq, seq")
                        .arg(QLatin1String(kRecordColumns)))) {
        status = {location_.serverUrl.isEmpty() ? Problem::CannotOpen : Problem::ServerAway,
                  where + QStringLiteral(": ") + query.lastError().text()};
        return result;
    }
    std::map<std::string, std::vector<Record>> chains;
    while (query.next()) {
        Record record;
        record.id = Utf8(query.value(0));
        record.timeUtc = Utf8(query.value(1));
        record.station = Utf8(query.value(2));
        record.user = Utf8(query.value(3));
        record.program = Utf8(query.value(4));
        record.port = Utf8(query.value(5));
        if (!query.value(6).isNull())
            record.factoryNumber = query.value(6).toLongLong();
        if (!query.value(7).isNull())
            record.firmware = query.value(7).toLongLong();
        // A name this program does not know cannot hash as written: kept as read.
        const std::string action = Utf8(query.value(8));
        const std::string outcome = Utf8(query.value(9));
        const auto knownAction = ActionFromName(action);
        const auto knownOutcome = OutcomeFromName(outcome);
        record.message = Utf8(query.value(10));
        record.fileName = Utf8(query.value(11));
        record.fileSha256 = Utf8(query.value(12));
        record.comment = Utf8(query.value(13));
        if (!query.value(14).isNull())
            record.before = RegistersFromBytes(query.value(14).toByteArray().toStdString());
        if (!query.value(15).isNull())
            record.after = RegistersFromBytes(query.value(15).toByteArray().toStdString());
        record.chainId = Utf8(query.value(16));
        record.chainSeq = query.value(17).toLongLong();
        record.previousHash = Utf8(query.value(18));
        record.hash = Utf8(query.value(19));
        ++result.records;
        if (record.chainId.empty()) {
            ++result.unchained;
            continue;
        }
        if (!knownAction || !knownOutcome)
            record.hash = "unknown action or outcome: " + action + "/" + outcome;
        else {
            record.action = *knownAction;
            record.outcome = *knownOutcome;
        }
        // Registers that are not 42 four-byte words were not written so.
        if ((!query.value(14).isNull() && !record.before) || (!query.value(15).isNull() && !record.after))
            record.hash = "registers damaged";
        chains[record.chainId].push_back(std::move(record));
    }
    result.chains = static_cast<int>(chains.size());
    for (const auto& [chain, records] : chains) {
        const std::int64_t expected = chain == ownChain ? ownLength - ownWaiting : 0;
        if (auto finding = CheckChain(records, expected, chain == ownChain ? setAside : decltype(setAside){}))
            result.findings.push_back(std::move(*finding));
    }
    if (!ownChain.empty() && ownLength - ownWaiting > 0 && chains.find(ownChain) == chains.end()) {
        ChainFinding finding;
        finding.kind = Kind::Removed;
        finding.chainId = ownChain;
        finding.place = 1;
        finding.text = "all " + std::to_string(ownLength - ownWaiting) +
                       " records this station wrote are missing: removed";
        result.findings.push_back(finding);
    }
    status = {};
    return result;
}

} // namespace klt::history
