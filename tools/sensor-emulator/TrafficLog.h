#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace klt::emu {

// One line per frame received and answer sent, with the time since start in seconds, e.g.
//     12.345 RX W 26 00 00 03 E8 0D
//     12.362 TX 06 0D
// Every line is flushed at once, so a test (or `tail -f`) sees it while the emulator runs.
class TrafficLog {
public:
    TrafficLog() = default;
    ~TrafficLog();
    TrafficLog(const TrafficLog&) = delete;
    TrafficLog& operator=(const TrafficLog&) = delete;

    bool open(const std::string& path, std::string& error);
    void write(double atMs, const std::string& text);

    static std::string hex(const std::vector<std::uint8_t>& bytes, std::size_t from = 0);

private:
    std::FILE* file_ = nullptr;
};

} // namespace klt::emu
