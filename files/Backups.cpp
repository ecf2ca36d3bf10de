/*
 * Finds the per-user folder that holds backups and picks a backup file name that is not yet taken.
 * Folder reads the platform's data variables, with a fallback to the home folder off Windows, and
 * gives an empty path when none is set. FilePath stamps the name with the UTC time and counts up
 * -2, -3 and so on until no file of that name exists in the folder.
 */
#include "files/Backups.h"

#include "model/ProgramNames.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace klt::backup {
namespace {

std::filesystem::path EnvironmentPath(const char* name) {
#ifdef _WIN32
    // The wide variable: a user name outside the ANSI code page must survive.
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    const wchar_t* value = _wgetenv(wide.c_str());
    // An empty variable counts as unset, like a missing one, so a blank value never becomes a
    // path.
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
#else
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
#endif
}

} // namespace

std::filesystem::path Folder() {
#ifdef _WIN32
    std::filesystem::path data = EnvironmentPath("LOCALAPPDATA");
#else
    std::filesystem::path data = EnvironmentPath("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset, as the desktop's own programs treat it.
    if (data.empty() || data.is_relative()) {
        const std::filesystem::path home = EnvironmentPath("HOME");
        data = home.empty() ? std::filesystem::path() : home / ".local" / "share";
    }
#endif
    // Without a base folder the result stays empty rather than becoming a path relative to the
    // working directory.
    if (data.empty())
        return {};
    return data / klt::kOrganisation / klt::kApplication / "Backups";
}

std::filesystem::path FilePath(const std::filesystem::path& folder, std::int32_t factoryNumber,
                               std::time_t when) {
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &when);
#else
    gmtime_r(&when, &utc);
#endif
    char stamp[32];
    // Year-month-day, an underscore, hours-minutes-seconds and Z: 20 characters for a four-digit
    // year, well inside the 32-byte buffer.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%SZ", &utc);
    const std::string stem = "sensor-" + std::to_string(factoryNumber) + "_" + stamp;
    std::filesystem::path path = folder / (stem + ".vqm");
    std::error_code error;
    // The overload taking error_code returns false on an error, so a folder that cannot be checked
    // ends the loop with the current name.
    for (int count = 2; std::filesystem::exists(path, error); ++count)
        path = folder / (stem + "-" + std::to_string(count) + ".vqm");
    return path;
}

} // namespace klt::backup
