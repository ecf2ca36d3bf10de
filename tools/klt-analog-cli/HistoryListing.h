#pragma once

#include "history/Record.h"

#include <string>
#include <vector>

namespace klt::cli {

// The plain listing of "history": one line per record, in the order given, or "No records.".
// Every text that came from a file name, a message, a user or a station is shown with its
// control characters escaped (\x1b), so that a record cannot move the cursor or retitle the
// terminal of whoever lists it.
std::string PlainListing(const std::vector<history::Record>& records);

} // namespace klt::cli
