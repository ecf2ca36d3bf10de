#include "Backup.h"

#include "FileAccess.h"

#include <cstdlib>
#include <system_error>

namespace klt::cli {
namespace {

std::filesystem::path FromEnvironment(const char* name) {
#ifdef _WIN32
    // The wide variable: a user name outside the ANSI code page must survive.
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    const wchar_t* value = _wgetenv(wide.c_str());
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
#else
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
#endif
}

// The names the configurator gives its settings and its data folder.
constexpr const char* kMaker = "VQM";
constexpr const char* kProgram = "Analog Programmer";

} // namespace

std::string Utf8Path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path BackupFolder() {
#ifdef _WIN32
    std::filesystem::path data = FromEnvironment("LOCALAPPDATA");
#else
    std::filesystem::path data = FromEnvironment("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset, as the desktop's own programs treat it.
    if (data.empty() || data.is_relative()) {
        const std::filesystem::path home = FromEnvironment("HOME");
        data = home.empty() ? std::filesystem::path() : home / ".local" / "share";
    }
#endif
    if (data.empty())
        return {};
    return data / kMaker / kProgram / "Backups";
}

std::filesystem::path BackupPath(const std::filesystem::path& folder, std::int32_t factoryNumber,
                                 std::time_t when) {
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &when);
#else
    gmtime_r(&when, &utc);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%SZ", &utc);
    const std::string stem = "sensor-" + std::to_string(factoryNumber) + "_" + stamp;
    std::filesystem::path path = folder / (stem + ".vqm");
    std::error_code error;
    for (int count = 2; std::filesystem::exists(path, error); ++count)
        path = folder / (stem + "-" + std::to_string(count) + ".vqm");
    return path;
}

std::optional<std::filesystem::path> WriteBackup(const FileRegisters& registers, std::int32_t factoryNumber,
                                                 const std::string& loadedFile, std::string& error) {
    const std::filesystem::path folder = BackupFolder();
    if (folder.empty()) {
        error = "no folder for backups: neither XDG_DATA_HOME nor HOME is set";
        return std::nullopt;
    }
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        error = Utf8Path(folder) + ": " + made.message();
        return std::nullopt;
    }
    const std::string name = Utf8Path(PathFromUtf8(loadedFile).filename());
    ParameterFileBytes built = BuildParameterFile("Parameters of sensor " + std::to_string(factoryNumber) +
                                                      " before \"" + name + "\" was loaded into it.",
                                                  Today(), registers);
    // A file name the code page cannot hold stays out of the comment.
    if (built.problem == SaveProblem::CommentNotInCodePage || built.problem == SaveProblem::CommentTooLong)
        built = BuildParameterFile("Parameters of sensor " + std::to_string(factoryNumber) +
                                       " before a file was loaded into it.",
                                   Today(), registers);
    if (built.problem != SaveProblem::None) {
        error = "the computer's date is no calendar day";
        return std::nullopt;
    }
    const std::filesystem::path path = BackupPath(folder, factoryNumber, std::time(nullptr));
    if (!ReplaceFile(Utf8Path(path), built.bytes, error)) {
        error = Utf8Path(path) + ": " + error;
        return std::nullopt;
    }
    return path;
}

} // namespace klt::cli
