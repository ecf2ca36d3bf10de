/*
 * Formats history records as plain text, one line per record, with padded columns and every
 * user-supplied field passed through TerminalSafe.
 */
#include "HistoryListing.h"

#include "CellValues.h"

#include <sstream>

namespace klt::cli {
namespace {

// Pads with blanks to the width but never shortens, so a longer value pushes the following columns
// to the right.
std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width)
        text.resize(width, ' ');
    return text;
}

} // namespace

std::string PlainListing(const std::vector<history::Record>& records) {
    std::ostringstream out;
    for (const history::Record& r : records) {
        out << TerminalSafe(r.timeUtc) << "  "
            << Padded(std::string(history::ActionName(r.action)), 15)
            // Wide enough for the longest outcome, "interrupted", and a blank.
            << Padded(std::string(history::OutcomeName(r.outcome)), 12) << "factory "
            << Padded(r.factoryNumber ? std::to_string(*r.factoryNumber) : "?", 10) << " "
            << TerminalSafe(r.user) << "@" << TerminalSafe(r.station) << "  " << TerminalSafe(r.port);
        // Empty file names and messages are left out entirely, without spacing.
        if (!r.fileName.empty())
            out << "  " << TerminalSafe(r.fileName);
        if (!r.message.empty())
            out << "  \"" << TerminalSafe(r.message) << "\"";
        out << "\n";
    }
    // An empty list still prints one line, so the output is never blank.
    if (records.empty())
        out << "No records.\n";
    return out.str();
}

} // namespace klt::cli
