#pragma once

#include "history/Record.h"

#include <string>
#include <vector>

// Records as text for other programs: CSV for a spreadsheet, JSON with numbers as numbers.
namespace klt::history {

// One header line, then one line per record; the registers as before_0..before_41 and
// after_0..after_41, empty where not known.
std::string RecordsCsv(const std::vector<Record>& records);
std::string RecordsJson(const std::vector<Record>& records);

} // namespace klt::history
