#pragma once

#include "files/ParameterFile.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

// The sensor's state saved before a file is written into it, so that the download can be
// undone with load: the same folder the configurator's window keeps its backups in.
namespace klt::cli {

// Linux and the like: $XDG_DATA_HOME (or ~/.local/share)/VQM/Analog Programmer/Backups;
// Windows: %LOCALAPPDATA%\VQM\Analog Programmer\Backups. Empty when neither the variable nor
// a home folder is known.
std::filesystem::path BackupFolder();

// sensor-<factory number>_<UTC date and time>Z.vqm in the folder; a second backup within the
// same second gets -2, -3 ... so that none replaces another.
std::filesystem::path BackupPath(const std::filesystem::path& folder, std::int32_t factoryNumber,
                                 std::time_t when);

// Writes the registers with a comment that names the file loaded next. The path written, or
// nullopt with the reason in error.
std::optional<std::filesystem::path> WriteBackup(const FileRegisters& registers, std::int32_t factoryNumber,
                                                 const std::string& loadedFile, std::string& error);

// The UTF-8 text of a path, for messages.
std::string Utf8Path(const std::filesystem::path& path);

} // namespace klt::cli
