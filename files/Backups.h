#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>

// Where the sensor's parameters are kept before a file replaces them, and under which name:
// the window and the command-line tool keep them in one folder, named alike.
namespace klt::backup {

// Linux and the like: $XDG_DATA_HOME (or ~/.local/share)/VQM/Analog Programmer/Backups;
// Windows: %LOCALAPPDATA%\VQM\Analog Programmer\Backups. Empty when neither the variable nor
// a home folder is known.
std::filesystem::path Folder();

// sensor-<factory number>_<UTC date and time>Z.vqm in the folder, such as
// "sensor-23110457_2026-05-17_14-03-59Z.vqm": stations in several time zones, and a clock
// put back in autumn, never give two backups one name. A second backup within the same
// second gets -2, -3 ... so that none replaces another. Backups named in local time without
// the Z, as earlier versions of the window named them, stay where they are and open as any
// parameter file.
std::filesystem::path FilePath(const std::filesystem::path& folder, std::int32_t factoryNumber,
                               std::time_t when);

} // namespace klt::backup
