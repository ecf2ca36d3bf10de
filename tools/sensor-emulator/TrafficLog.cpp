/*
 * Writes timestamped lines to the file opened by open(); with no file open, write() does nothing,
 * so logging stays optional. hex formats frame bytes for those lines.
 */
#include "TrafficLog.h"

#include <cerrno>
#include <cstring>

namespace klt::emu {

TrafficLog::~TrafficLog() {
    if (file_)
        std::fclose(file_);
}

bool TrafficLog::open(const std::string& path, std::string& error) {
    // Mode "w" truncates any earlier log at this path.
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        error = "cannot write the log " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void TrafficLog::write(double atMs, const std::string& text) {
    if (!file_)
        return;
    // Milliseconds become seconds with three decimals: 12345.0 ms is written as "12.345".
    std::fprintf(file_, "%.3f %s\n", atMs / 1000.0, text.c_str());
    std::fflush(file_);
}

// Bytes before from are skipped: {0x06, 0x0D} gives "06 0D", and a from past the end gives an
// empty string.
std::string TrafficLog::hex(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    std::string out;
    char digits[4];
    for (std::size_t i = from; i < bytes.size(); ++i) {
        // Four characters hold two hex digits and the terminating NUL.
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        if (!out.empty())
            out += ' ';
        out += digits;
    }
    return out;
}

} // namespace klt::emu
