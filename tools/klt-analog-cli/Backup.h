#pragma once

#include "files/ParameterFile.h"

#include <filesystem>
#include <optional>
#include <string>

// The sensor's state saved before a file is written into it, so that the download can be
// undone with load: in the folder and under the name the configurator's window gives its
// backups (files/Backups.h).
namespace klt::cli {

// Writes the registers with a comment that names the file loaded next. The path written, or
// nullopt with the reason in error.
std::optional<std::filesystem::path> WriteBackup(const FileRegisters& registers, std::int32_t factoryNumber,
                                                 const std::string& loadedFile, std::string& error);

// The UTF-8 text of a path, for messages.
std::string Utf8Path(const std::filesystem::path& path);

} // namespace klt::cli
