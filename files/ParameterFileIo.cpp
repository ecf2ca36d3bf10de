#include "files/ParameterFileIo.h"

#include <fstream>
#include <system_error>

namespace klt {

ParameterFileRead OpenParameterFile(const std::filesystem::path& path) {
    ParameterFileRead result;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        result.problem = ReadProblem::NotFound;
        return result;
    }
    if (error || std::filesystem::is_directory(status)) {
        result.problem = ReadProblem::CannotOpen;
        return result;
    }
    // Opening a pipe waits for a writer, and reading a device may never end.
    if (!std::filesystem::is_regular_file(status)) {
        result.problem = ReadProblem::NotAFile;
        return result;
    }

    std::ifstream file(path, std::ios::binary);
    if (!file) {
        result.problem = ReadProblem::CannotOpen;
        return result;
    }
    // One byte more than allowed tells a file at the limit from one beyond it, whatever the
    // file system says about its size.
    std::vector<std::uint8_t> bytes(kMaxParameterFileSize + 1);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (file.bad()) {
        result.problem = ReadProblem::CannotOpen;
        return result;
    }
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > kMaxParameterFileSize) {
        result.problem = ReadProblem::TooBig;
        return result;
    }
    return ReadParameterFile(bytes);
}

} // namespace klt
