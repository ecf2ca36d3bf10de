/*
 * Turns a record into the length-prefixed text its chain hash covers and hashes that text with
 * SHA-256. It also converts actions and outcomes to and from their stored names, and registers to
 * and from their little-endian byte form and the sensor's image cells. The byte form feeds both
 * the hash text (as hex) and the database, so a change to either conversion changes every stored
 * hash.
 */
#include "history/Record.h"

#include <QCryptographicHash>

#include <array>

namespace klt::history {
namespace {

constexpr std::array<std::pair<Action, std::string_view>, 7> kActions{{
    {Action::Store, "store"},
    {Action::Download, "download"},
    {Action::FactoryWrite, "factory-write"},
    {Action::RestoreFactory, "restore-factory"},
    {Action::Load, "load"},
    {Action::Set, "set"},
    {Action::Production, "production"},
}};

constexpr std::array<std::pair<Outcome, std::string_view>, 6> kOutcomes{{
    {Outcome::Done, "done"},
    {Outcome::Refused, "refused"},
    {Outcome::Failed, "failed"},
    {Outcome::Interrupted, "interrupted"},
    {Outcome::NotStored, "not-stored"},
    {Outcome::Started, "started"},
}};

// Writes "name length:value\n", for example "port 4:COM3\n"; the length is a byte count, so a
// value holding a newline or a colon cannot run into the next field.
void Field(std::string& content, std::string_view name, std::string_view value) {
    content += name;
    content += ' ';
    content += std::to_string(value.size());
    content += ':';
    content += value;
    content += '\n';
}

// An absent number is written as "-", which no std::to_string result equals.
std::string NumberOrDash(const std::optional<std::int64_t>& number) {
    return number ? std::to_string(*number) : std::string("-");
}

std::string Hex(std::string_view bytes) {
    // Emits the high nibble first, so byte 0xA5 becomes "a5"; the cast to unsigned char keeps
    // bytes of 0x80 and above from sign-extending.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        hex += kDigits[(static_cast<unsigned char>(c) >> 4) & 0xf];
        hex += kDigits[static_cast<unsigned char>(c) & 0xf];
    }
    return hex;
}

} // namespace

// The field order, the field names and the leading version "1" are all part of the hash, so
// changing any of them changes the hash of every record. The record's own hash and receivedUtc are
// left out.
std::string CanonicalContent(const Record& r) {
    std::string content;
    content.reserve(1024);
    Field(content, "klt-history-record", "1");
    Field(content, "chain", r.chainId);
    Field(content, "place", std::to_string(r.chainSeq));
    Field(content, "previous", r.previousHash);
    Field(content, "id", r.id);
    Field(content, "time", r.timeUtc);
    Field(content, "station", r.station);
    Field(content, "user", r.user);
    Field(content, "program", r.program);
    Field(content, "port", r.port);
    Field(content, "factory-number", NumberOrDash(r.factoryNumber));
    Field(content, "firmware", NumberOrDash(r.firmware));
    Field(content, "action", ActionName(r.action));
    Field(content, "outcome", OutcomeName(r.outcome));
    Field(content, "message", r.message);
    Field(content, "file-name", r.fileName);
    Field(content, "file-sha256", r.fileSha256);
    Field(content, "comment", r.comment);
    // Present registers become registers.size() * 8 hex digits, which can never equal the "-" used
    // for absent ones.
    Field(content, "before", r.before ? Hex(RegistersBytes(r.before)) : std::string("-"));
    Field(content, "after", r.after ? Hex(RegistersBytes(r.after)) : std::string("-"));
    return content;
}

// The result is 64 lower-case hex digits.
std::string ContentHash(const Record& record) {
    const std::string content = CanonicalContent(record);
    return QCryptographicHash::hash(QByteArrayView(content.data(), static_cast<qsizetype>(content.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// A value missing from the table gives "?", which ActionFromName does not accept back.
std::string_view ActionName(Action action) {
    for (const auto& [value, name] : kActions)
        if (value == action)
            return name;
    return "?";
}

std::optional<Action> ActionFromName(std::string_view name) {
    // Matching is exact and case-sensitive, and an unknown name gives nullopt.
    for (const auto& [value, known] : kActions)
        if (known == name)
            return value;
    return std::nullopt;
}

std::string_view OutcomeName(Outcome outcome) {
    for (const auto& [value, name] : kOutcomes)
        if (value == outcome)
            return name;
    return "?";
}

std::optional<Outcome> OutcomeFromName(std::string_view name) {
    for (const auto& [value, known] : kOutcomes)
        if (known == name)
            return value;
    return std::nullopt;
}

// Writes the lowest byte first: the value -2 becomes 0xFFFFFFFE, which is written as the bytes fe
// ff ff ff. A nullopt gives an empty string.
std::string RegistersBytes(const std::optional<Registers>& registers) {
    std::string bytes;
    if (!registers)
        return bytes;
    bytes.reserve(registers->size() * 4);
    for (const std::int32_t value : *registers) {
        const auto word = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((word >> shift) & 0xffu);
    }
    return bytes;
}

std::optional<Registers> RegistersFromBytes(std::string_view bytes) {
    Registers registers{};
    // Any length other than exactly four bytes per register, the empty string included, gives
    // nullopt.
    if (bytes.size() != registers.size() * 4)
        return std::nullopt;
    for (std::size_t index = 0; index < registers.size(); ++index) {
        std::uint32_t word = 0;
        // Reads byte 3 down to byte 0, shifting left each time, so byte 0 ends up lowest; this
        // undoes RegistersBytes exactly.
        for (int byte = 3; byte >= 0; --byte)
            word =
                (word << 8) | static_cast<unsigned char>(bytes[index * 4 + static_cast<std::size_t>(byte)]);
        registers[index] = static_cast<std::int32_t>(word);
    }
    return registers;
}

std::optional<Registers> RegistersOf(const ParameterImageCells& cells) {
    Registers registers{};
    for (std::size_t index = 0; index < registers.size(); ++index) {
        // One invalid cell anywhere makes the whole image unknown.
        if (!cells[index].valid)
            return std::nullopt;
        registers[index] = cells[index].value;
    }
    return registers;
}

ParameterImageCells CellsOf(const Registers& registers) {
    ParameterImageCells cells{};
    for (std::size_t index = 0; index < registers.size(); ++index)
        cells[index] = {registers[index], true};
    return cells;
}

} // namespace klt::history
