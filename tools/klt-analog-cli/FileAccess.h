#pragma once

#include "files/ParameterFile.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Parameter files on disk, named by the UTF-8 text the user typed.
namespace klt::cli {

// The path of a UTF-8 file name. On Windows a narrow path would be taken in the ANSI code
// page and mangle every name outside it.
std::filesystem::path PathFromUtf8(const std::string& name);

// The contents of the file, or nullopt after saying on err why it cannot be used.
std::optional<ParameterFileContents> OpenFileOrSay(const std::string& name, std::ostream& err);

// Writes the bytes beside the file and only then puts them in its place, so that a failed
// write never leaves a half file or destroys the old one. False with the reason in error.
bool ReplaceFile(const std::string& name, const std::vector<std::uint8_t>& bytes, std::string& error);

// The computer's local date.
SaveDate Today();

} // namespace klt::cli
