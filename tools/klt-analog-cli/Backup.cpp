/*
 * Saves the sensor's registers as a parameter file before another file is loaded into it. The
 * function finds the backup folder and creates it if needed. It builds the file with a comment
 * naming the file being loaded, falling back to a neutral comment when that name cannot be
 * encoded. It then writes the bytes through ReplaceFile under a name made from the factory number
 * and the current time.
 */
#include "Backup.h"

#include "FileAccess.h"

#include "files/Backups.h"

#include <system_error>

namespace klt::cli {

std::string Utf8Path(const std::filesystem::path& path) {
    // The UTF-8 bytes are copied as they are, so non-ASCII names come out the same whatever the
    // locale.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::optional<std::filesystem::path> WriteBackup(const FileRegisters& registers, std::int32_t factoryNumber,
                                                 const std::string& loadedFile, std::string& error) {
    const std::filesystem::path folder = backup::Folder();
    if (folder.empty()) {
        error = "no folder for backups: neither XDG_DATA_HOME nor HOME is set";
        return std::nullopt;
    }
    std::error_code made;
    // The error_code overload does not throw, and an existing folder is no error.
    std::filesystem::create_directories(folder, made);
    if (made) {
        error = Utf8Path(folder) + ": " + made.message();
        return std::nullopt;
    }
    // Only the final name component of the loaded file goes into the comment, not its folder.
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
    const std::filesystem::path path = backup::FilePath(folder, factoryNumber, std::time(nullptr));
    if (!ReplaceFile(Utf8Path(path), built.bytes, error)) {
        // ReplaceFile's reason is prefixed with the target path, so the message says which file
        // failed.
        error = Utf8Path(path) + ": " + error;
        return std::nullopt;
    }
    return path;
}

} // namespace klt::cli
