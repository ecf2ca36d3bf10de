#pragma once

#include "files/ParameterFile.h"

#include <filesystem>
#include <optional>
#include <string>

// The parameter file a batch is programmed with, checked once before any port starts: a file
// that cannot be used stops the station before the first sensor is touched.
namespace klt::station {

struct BatchFile {
    std::filesystem::path path;
    std::string name;   // the file's name as the panels and the records show it
    std::string sha256; // of the bytes the registers were taken from
    FileRegisters registers{};
};

// The file, or nullopt and why it cannot be used (in the language given: 0 English, 1 German).
std::optional<BatchFile> LoadBatchFile(const std::filesystem::path& path, std::string& error,
                                       int language = 0);

} // namespace klt::station
