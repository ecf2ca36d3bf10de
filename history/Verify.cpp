// Checking the stations' chains: every record must hash to what it carries, follow the record
// before it in its station's chain, and take the next place; the station's own file knows how
// long its chain is.
//
// A check reads every record there is (100 000 in a few years of a plant), so it reads them as
// they come, one chain beside the other, and keeps of each chain only what its end needs. Most
// of its time goes into hashing them: that is done beside the reading, a batch of records at a
// time, while the next batch is read, and with the processor's SHA instructions where it has
// them.
#include "history/Store.h"

#include "history/Schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstring>
#include <future>
#include <map>
#include <system_error>
#include <vector>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KLT_SHA_INSTRUCTIONS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace klt::history {
namespace {

using Kind = ChainFinding::Kind;

// Qt 6.4 computes SHA-256 in portable code, about 130 MB/s here, and a check hashes some 1.3 kB
// per record. The SHA extensions of x86 processors do it about ten times as fast. A record
// whose hash they do not confirm is hashed again by Qt before it counts as changed: no finding
// rests on the code below.
#ifdef KLT_SHA_INSTRUCTIONS
alignas(16) constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The compression of whole 64-byte blocks into the state (a to h). The instructions keep the
// state as ABEF and CDGH and take the message four words at a time, with each group's next
// schedule words computed beside its rounds.
__attribute__((target("sha,sse4.1"))) void Compress(std::uint32_t* state, const unsigned char* data,
                                                    std::size_t blocks) {
    const __m128i bigEndian = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        __m128i words[4];
        for (int group = 0; group < 16; ++group) {
            __m128i& current = words[group % 4];
            if (group < 4)
                current = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), bigEndian);
            __m128i message = _mm_add_epi32(
                current, _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            if (group >= 3 && group <= 14) {
                __m128i& next = words[(group + 1) % 4];
                next = _mm_add_epi32(next, _mm_alignr_epi8(current, words[(group + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, current);
            }
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
            if (group >= 1 && group <= 12) {
                __m128i& previous = words[(group + 3) % 4];
                previous = _mm_sha256msg1_epu32(previous, current);
            }
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// SHA-256, hex, lower case, as QCryptographicHash gives it.
std::string Sha256Hex(std::string_view message) {
    std::uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto* data = reinterpret_cast<const unsigned char*>(message.data());
    const std::size_t whole = message.size() / 64;
    Compress(state, data, whole);
    // The rest, the bit 1, zeros and the length in bits: one block or two.
    unsigned char tail[128] = {};
    const std::size_t rest = message.size() - whole * 64;
    if (rest > 0)
        std::memcpy(tail, data + whole * 64, rest);
    tail[rest] = 0x80;
    const std::size_t tailBlocks = rest + 1 + 8 <= 64 ? 1 : 2;
    const std::uint64_t bits = static_cast<std::uint64_t>(message.size()) * 8;
    for (int byte = 0; byte < 8; ++byte)
        tail[tailBlocks * 64 - 1 - static_cast<std::size_t>(byte)] =
            static_cast<unsigned char>(bits >> (8 * byte));
    Compress(state, tail, tailBlocks);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(64, '0');
    for (int word = 0; word < 8; ++word)
        for (int nibble = 0; nibble < 8; ++nibble)
            hex[static_cast<std::size_t>(word * 8 + nibble)] =
                kDigits[(state[word] >> (28 - 4 * nibble)) & 0xf];
    return hex;
}

// The processor has the instructions, and they give what Qt gives, for every length of tail.
bool ShaInstructionsWork() {
    static const bool work = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1))
            return false;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d) || !(b & bit_SHA))
            return false;
        std::string message;
        for (int length = 0; length <= 200; ++length) {
            const QByteArray expected =
                QCryptographicHash::hash(
                    QByteArrayView(message.data(), static_cast<qsizetype>(message.size())),
                    QCryptographicHash::Sha256)
                    .toHex();
            if (Sha256Hex(message) != expected.toStdString())
                return false;
            message += static_cast<char>(length * 37 + 11);
        }
        return true;
    }();
    return work;
}
#endif

bool HashHolds(const Record& record) {
#ifdef KLT_SHA_INSTRUCTIONS
    if (ShaInstructionsWork() && Sha256Hex(CanonicalContent(record)) == record.hash)
        return true;
#endif
    return ContentHash(record) == record.hash;
}

// The columns of kRecordColumns that hold text.
constexpr int kTextColumns[] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 18, 19};

// The record columns to select. SQLite hands text over as UTF-16, which would be turned back
// into UTF-8 here: as a BLOB it comes as the UTF-8 bytes a UTF-8 file keeps.
QString SelectedColumns(bool utf8Blobs) {
    QStringList columns = QString::fromLatin1(kRecordColumns).split(QStringLiteral(", "));
    if (utf8Blobs)
        for (const int column : kTextColumns)
            columns[column] = QStringLiteral("CAST(%1 AS BLOB)").arg(columns[column]);
    return columns.join(QStringLiteral(", "));
}

std::string TextOf(const QVariant& value) {
    return value.toString().toStdString();
}

std::string Text(const QVariant& value, bool utf8Blob) {
    if (!utf8Blob)
        return TextOf(value);
    const QByteArray bytes = value.toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// What a finding needs of a record that has gone by.
struct Seen {
    std::string id;
    std::string station;
    std::string timeUtc;
    std::int64_t chainSeq = 0;

    static Seen Of(const Record& record) {
        return {record.id, record.station, record.timeUtc, record.chainSeq};
    }
};

ChainFinding Finding(Kind kind, const std::string& chainId, const Seen& record, std::int64_t place,
                     std::string text) {
    return {kind, chainId, place, record.id, record.station, record.timeUtc, std::move(text)};
}

std::string Named(const Seen& record) {
    return "record " + record.id + " (" + record.station + ", " + record.timeUtc + ", place " +
           std::to_string(record.chainSeq) + ")";
}

// One chain, its records taken in the order of their places; the first fault found is its
// finding, and nothing after it is looked at.
class ChainCheck {
public:
    ChainCheck(std::string chainId, std::int64_t expectedLength,
               const std::map<std::int64_t, std::string>* setAside)
        : chainId_(std::move(chainId)), expectedLength_(expectedLength), setAside_(setAside) {}

    // Whether the next record would be looked at: a chain with a finding needs no more hashes.
    bool Open() const { return !finding_; }

    // hashHolds: the record's action, outcome and registers could be read as written, and its
    // content hashes to what it carries.
    void Take(const Record& record, bool hashHolds) {
        if (finding_)
            return;
        const Seen seen = Seen::Of(record);
        if (record.chainSeq < expected_) {
            finding_ = Finding(Kind::Inserted, chainId_, seen, record.chainSeq,
                               Named(seen) + " takes a place another record holds: it was inserted");
            return;
        }
        if (record.chainSeq > expected_) {
            std::string text = "the record at place " + std::to_string(expected_) + " before " + Named(seen) +
                               " is missing: removed";
            if (record.chainSeq > expected_ + 1)
                text = "the records at places " + std::to_string(expected_) + " to " +
                       std::to_string(record.chainSeq - 1) + " before " + Named(seen) +
                       " are missing: removed";
            if (setAside_)
                if (const auto aside = setAside_->find(expected_); aside != setAside_->end())
                    text += " (this station set it aside when the server refused it: " + aside->second + ")";
            finding_ = Finding(Kind::Removed, chainId_, seen, expected_, text);
            return;
        }
        if (!hashHolds) {
            finding_ = Finding(Kind::Changed, chainId_, seen, record.chainSeq,
                               Named(seen) + " was changed after it was written");
            return;
        }
        if (record.previousHash != previous_) {
            finding_ =
                Finding(Kind::Inserted, chainId_, seen, record.chainSeq,
                        Named(seen) + " does not follow the record before it: it was inserted, or the one "
                                      "before it was rewritten");
            return;
        }
        // Every record so far took its place: the first one beyond the length the station
        // knows is the one at the place after it.
        if (expectedLength_ > 0 && record.chainSeq == expectedLength_ + 1)
            beyond_ = seen;
        last_ = seen;
        previous_ = record.hash;
        ++expected_;
    }

    std::optional<ChainFinding> End() {
        if (finding_ || !last_)
            return std::move(finding_);
        // Only the station itself knows how long its chain is: records beyond that were not
        // written by it, records missing at the end were removed.
        if (beyond_)
            return Finding(Kind::Inserted, chainId_, *beyond_, beyond_->chainSeq,
                           Named(*beyond_) +
                               " lies beyond the last record this station wrote: it was inserted");
        if (expectedLength_ >= expected_) {
            ChainFinding finding = Finding(Kind::Removed, chainId_, *last_, expected_,
                                           "the records after " + Named(*last_) + " up to place " +
                                               std::to_string(expectedLength_) +
                                               ", which this station wrote, are missing: removed");
            finding.recordId.clear();
            return finding;
        }
        return std::nullopt;
    }

private:
    std::string chainId_;
    std::int64_t expectedLength_;
    const std::map<std::int64_t, std::string>* setAside_;
    std::int64_t expected_ = 1;
    std::string previous_ = kChainStart;
    std::optional<Seen> last_;
    std::optional<Seen> beyond_;
    std::optional<ChainFinding> finding_;
};

// A record read and waiting to be checked once its hash is known.
struct Pending {
    ChainCheck* chain = nullptr;
    Record record;
    bool hashHolds = false; // starts as whether it was read intact
};

void HashAll(std::vector<Pending>& batch, std::size_t from, std::size_t to) {
    for (std::size_t index = from; index < to; ++index) {
        Pending& pending = batch[index];
        pending.hashHolds = pending.hashHolds && HashHolds(pending.record);
    }
}

// The batches: one hashed on two threads while the next is read, then checked in the order
// the records came.
class Batches {
public:
    static constexpr std::size_t kSize = 512;

    ~Batches() { Settle(); }

    // A record to fill in: the one handed out before is complete.
    Pending& Next() {
        if (filling_.size() == kSize)
            Dispatch();
        return filling_.emplace_back();
    }

    // Every record read so far is checked.
    void Finish() {
        Dispatch();
        Settle();
    }

private:
    void Dispatch() {
        Settle();
        hashing_.swap(filling_);
        filling_.clear();
        const std::size_t half = hashing_.size() / 2;
        try {
            first_ = std::async(std::launch::async, HashAll, std::ref(hashing_), 0, half);
            second_ = std::async(std::launch::async, HashAll, std::ref(hashing_), half, hashing_.size());
        } catch (const std::system_error&) {
            // No thread to be had: hashed here, the rest of the work waits meanwhile.
            if (!first_.valid())
                HashAll(hashing_, 0, half);
            HashAll(hashing_, half, hashing_.size());
        }
    }

    void Settle() {
        if (first_.valid())
            first_.get();
        if (second_.valid())
            second_.get();
        for (Pending& pending : hashing_)
            pending.chain->Take(pending.record, pending.hashHolds);
        hashing_.clear();
    }

    std::vector<Pending> filling_;
    std::vector<Pending> hashing_;
    std::future<void> first_;
    std::future<void> second_;
};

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
            ownChain = TextOf(query.value(0));
            ownLength = query.value(1).toLongLong();
        }
        query.finish();
        if (query.exec(QStringLiteral("SELECT chain_seq, reason FROM set_aside WHERE chain_id IS NOT NULL")))
            while (query.next())
                setAside[query.value(0).toLongLong()] = TextOf(query.value(1));
        query.finish();
        if (!location_.serverUrl.isEmpty() && query.exec(QStringLiteral("SELECT count(*) FROM outbox")) &&
            query.next())
            ownWaiting = query.value(0).toLongLong();
    } else if (location_.serverUrl.isEmpty()) {
        return result;
    }

    QSqlDatabase db;
    QString where = file;
    const bool sqlite = location_.serverUrl.isEmpty();
    if (sqlite) {
        db = QSqlDatabase::database(localName_, false);
    } else {
        if (status = OpenServer(); !status.ok())
            return result;
        db = QSqlDatabase::database(serverName_, false);
        where = ServerShown();
    }
    QSqlQuery query(db);
    // Text as UTF-8 bytes where the file keeps it so (as every file this program makes does).
    const bool utf8 = sqlite && query.exec(QStringLiteral("PRAGMA encoding")) && query.next() &&
                      query.value(0).toString() == QLatin1String("UTF-8");
    query.finish();
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT %1 FROM records ORDER BY chain_id, chain_seq, seq")
                        .arg(SelectedColumns(utf8)))) {
        status = {sqlite ? Problem::CannotOpen : Problem::ServerAway,
                  where + QStringLiteral(": ") + query.lastError().text()};
        return result;
    }
    // By chain id, so that the findings come in the order of the chains' ids whatever order the
    // database sorts text in.
    std::map<std::string, ChainCheck> chains;
    ChainCheck* chain = nullptr;
    std::string chainId, lastChainId;
    {
        Batches batches;
        while (query.next()) {
            ++result.records;
            const QVariant chainValue = query.value(16);
            if (chainValue.isNull() || (chainId = Text(chainValue, utf8)).empty()) {
                ++result.unchained;
                continue;
            }
            if (!chain || chainId != lastChainId) {
                auto [at, made] =
                    chains.try_emplace(chainId, chainId, chainId == ownChain ? ownLength - ownWaiting : 0,
                                       chainId == ownChain ? &setAside : nullptr);
                chain = &at->second;
                lastChainId = chainId;
            }
            // A chain with a finding already looks at none of its later records.
            if (!chain->Open())
                continue;
            Pending& pending = batches.Next();
            pending.chain = chain;
            Record& record = pending.record;
            record.chainId = chainId;
            record.chainSeq = query.value(17).toLongLong();
            record.id = Text(query.value(0), utf8);
            record.timeUtc = Text(query.value(1), utf8);
            record.station = Text(query.value(2), utf8);
            record.user = Text(query.value(3), utf8);
            record.program = Text(query.value(4), utf8);
            record.port = Text(query.value(5), utf8);
            if (const QVariant number = query.value(6); !number.isNull())
                record.factoryNumber = number.toLongLong();
            if (const QVariant firmware = query.value(7); !firmware.isNull())
                record.firmware = firmware.toLongLong();
            // A name this program does not know cannot hash as written.
            const auto knownAction = ActionFromName(Text(query.value(8), utf8));
            const auto knownOutcome = OutcomeFromName(Text(query.value(9), utf8));
            record.action = knownAction.value_or(Action::Store);
            record.outcome = knownOutcome.value_or(Outcome::Done);
            record.message = Text(query.value(10), utf8);
            record.fileName = Text(query.value(11), utf8);
            record.fileSha256 = Text(query.value(12), utf8);
            record.comment = Text(query.value(13), utf8);
            // Registers that are not 42 four-byte words were not written so.
            bool intact = knownAction && knownOutcome;
            for (const auto& [column, registers] :
                 {std::pair{14, &record.before}, std::pair{15, &record.after}}) {
                const QVariant value = query.value(column);
                if (value.isNull())
                    continue;
                const QByteArray bytes = value.toByteArray();
                *registers = RegistersFromBytes(
                    std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
                intact = intact && registers->has_value();
            }
            record.previousHash = Text(query.value(18), utf8);
            record.hash = Text(query.value(19), utf8);
            pending.hashHolds = intact;
        }
        batches.Finish();
    }
    result.chains = static_cast<int>(chains.size());
    for (auto& [id, check] : chains)
        if (auto finding = check.End())
            result.findings.push_back(std::move(*finding));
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
