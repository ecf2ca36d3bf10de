/*
 * Connects user-typed UTF-8 file names to parameter files on disk: it converts names to paths,
 * opens a file and turns every read problem into a one-line message, replaces a file through a
 * temporary file beside it, and gives the local date stored in saved files.
 */
#include "FileAccess.h"

#include "CommandLine.h"

#include "files/ParameterFileIo.h"

#include <ctime>
#include <fstream>
#include <random>
#include <system_error>

namespace klt::cli {

std::filesystem::path PathFromUtf8(const std::string& name) {
    // Building the path from a u8string makes it treat the bytes as UTF-8 on every platform.
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::optional<ParameterFileContents> OpenFileOrSay(const std::string& name, std::ostream& err) {
    ParameterFileRead read = OpenParameterFile(PathFromUtf8(name));
    const char* reason = nullptr;
    switch (read.problem) {
    case ReadProblem::None:
        return std::move(read.contents);
    case ReadProblem::NotFound:
        reason = "file not found";
        break;
    case ReadProblem::CannotOpen:
        reason = "unable to open the file";
        break;
    case ReadProblem::TooBig:
        reason = "the file is too big for a parameter file";
        break;
    case ReadProblem::ErrorInFile:
        reason = "error in file: it is cut short or damaged";
        break;
    case ReadProblem::NotCompatible:
        reason = "the file is not compatible: it is no parameter file of this sensor family";
        break;
    case ReadProblem::NotAFile:
        reason = "not a file (a pipe, a device or a socket)";
        break;
    }
    // Prints "klt-analog-cli: NAME: reason", with the name as the user typed it.
    err << kProgramName << ": " << name << ": " << reason << "\n";
    return std::nullopt;
}

bool ReplaceFile(const std::string& name, const std::vector<std::uint8_t>& bytes, std::string& error) {
    const std::filesystem::path target = PathFromUtf8(name);
    std::filesystem::path temporary = target;
    // The temporary file sits in the same folder, e.g. "a.vqm.part4821", a random number from 0 to
    // 99999, so the rename at the end stays within one file system.
    temporary += ".part" + std::to_string(std::random_device{}() % 100000);
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (file)
            file.write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        file.close();
        // Checking after close catches both a file that could not be opened and a write or flush
        // that failed; either way the partial file is removed and the target is left as it was.
        if (!file) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            error = "cannot write the file";
            return false;
        }
    }
    std::error_code renamed;
    // Only after this rename does the target change; on failure the temporary file is removed and
    // the old file stays.
    std::filesystem::rename(temporary, target, renamed);
    if (renamed) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        error = "cannot put the new file in place: " + renamed.message();
        return false;
    }
    return true;
}

SaveDate Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // tm_year counts from 1900 and tm_mon from 0, so 1900 and 1 are added to give the calendar
    // year and month.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

} // namespace klt::cli
