#pragma once

#include "model/ImageTypes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One thing done to one sensor, as the history keeps it: who did what, where, with which
// outcome, and the 42 registers before and after. Plain data, so that the window, the writer
// thread and the command-line tool hand it around by value.
namespace klt::history {

// Production: one sensor programmed by the production station (file written, stored, read back).
enum class Action { Store, Download, FactoryWrite, RestoreFactory, Load, Set, Production };
// Started: the record of an action that is under way, opened before its first change reaches
// the sensor. Interrupted: the program ended (a signal, a crash, the power) before the action
// did. NotStored: changes written into the working registers and left there, without a store.
enum class Outcome { Done, Refused, Failed, Interrupted, NotStored, Started };

using Registers = std::array<std::int32_t, kRegisterCount>;

struct Record {
    std::string id;      // unique across every station: a record sent twice is kept once
    std::string timeUtc; // "2026-05-17T14:03:59.123Z": sorts as it reads
    std::string station; // host name
    std::string user;    // login name
    std::string program; // "klt-analog-config 1.2.0.3"
    std::string port;
    std::optional<std::int64_t> factoryNumber;
    std::optional<std::int64_t> firmware; // the identity the sensor gives
    Action action = Action::Store;
    Outcome outcome = Outcome::Done;
    std::string message; // what the user was told
    std::string fileName;
    std::string fileSha256; // hex, lower case
    std::string comment;
    std::optional<Registers> before; // not known when the sensor could not be read
    std::optional<Registers> after;

    // Every station chains its records: each carries its place in the station's chain and the
    // hash of the record before it, so that a record changed, removed or slipped in later
    // shows. Given when the record is kept, not before.
    std::string chainId; // the station's chain; empty for a record kept before chains existed
    std::int64_t chainSeq = 0;
    std::string previousHash; // hex SHA-256; 64 zeros for a chain's first record
    std::string hash;         // of the canonical content, previousHash included
    std::string receivedUtc;  // the shared server's own time of receipt; not part of the hash
};

// What a record's hash covers: every field but the hash itself and the server's time of
// receipt, each with its length, so that no two records share a text.
std::string CanonicalContent(const Record& record);
// The SHA-256 of the canonical content, hex, lower case.
std::string ContentHash(const Record& record);
inline const std::string kChainStart(64, '0');

std::string_view ActionName(Action action);
std::optional<Action> ActionFromName(std::string_view name);
std::string_view OutcomeName(Outcome outcome);
std::optional<Outcome> OutcomeFromName(std::string_view name);

// The 42 registers as the database keeps them: 168 bytes, each register four bytes, low byte
// first, so that a year of a plant's records stays small. Empty for none; reading gives nullopt
// for anything but 168 bytes.
std::string RegistersBytes(const std::optional<Registers>& registers);
std::optional<Registers> RegistersFromBytes(std::string_view bytes);

// The registers of an image whose 42 cells the sensor gave; nullopt when any is not valid.
std::optional<Registers> RegistersOf(const ParameterImageCells& cells);
ParameterImageCells CellsOf(const Registers& registers);

} // namespace klt::history
