#pragma once

#include "files/ParameterFile.h"

#include <filesystem>

// Reading a parameter file from disk. Saving is the caller's: it writes the bytes of
// BuildParameterFile beside the old file and replaces it only once they are complete.
namespace klt {

// Reads at most kMaxParameterFileSize bytes, so a huge file costs nothing before it is refused,
// and parses them. Gives NotFound, CannotOpen or TooBig before any of ReadParameterFile's
// problems.
ParameterFileRead OpenParameterFile(const std::filesystem::path& path);

} // namespace klt
