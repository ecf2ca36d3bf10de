#include "link/SerialPorts.h"

#include "link/SerialCom.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace klt {

namespace {

struct Candidate {
    std::size_t kind;     // position of the name's prefix in the list below
    unsigned long number; // the digits after it
    std::string path;
};

constexpr std::array<std::string_view, 3> kPrefixes{"ttyUSB", "ttyACM", "ttyS"};

// A device name is the prefix and a number, nothing else ("ttyS0", not "ttyS" or "ttyS0.bak").
bool parseName(std::string_view name, std::size_t& kind, unsigned long& number) {
    for (std::size_t k = 0; k < kPrefixes.size(); ++k) {
        if (!name.starts_with(kPrefixes[k]))
            continue;
        const std::string_view digits = name.substr(kPrefixes[k].size());
        // More digits than any real device carries would only overflow the number.
        if (digits.empty() || digits.size() > 6 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        kind = k;
        number = std::stoul(std::string(digits));
        return true;
    }
    return false;
}

} // namespace

std::vector<std::string> candidateSerialDevicesIn(const std::string& folder) {
    std::vector<Candidate> found;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // A folder we may not read just offers nothing; the settings can still name devices.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::size_t kind = 0;
        unsigned long number = 0;
        if (parseName(name, kind, number))
            found.push_back({kind, number, it->path().string()});
    }
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.number != b.number)
            return a.number < b.number;
        return a.path < b.path; // equal numbers ("ttyS01", "ttyS1") keep a fixed order
    });
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (Candidate& candidate : found)
        paths.push_back(std::move(candidate.path));
    return paths;
}

std::vector<std::string> candidateSerialDevices() {
#ifdef _WIN32
    return {};
#else
    return candidateSerialDevicesIn("/dev");
#endif
}

std::vector<PortChoice> AvailablePorts(TSerialCom& probe, const std::vector<std::string>& candidates) {
    std::vector<PortChoice> choices{{std::string(kDemoPortText), {}}};
#ifdef _WIN32
    (void)candidates;
    for (int port = 1; port <= 255; ++port)
        if (probe.Probe(static_cast<std::uint8_t>(port)))
            choices.push_back({"COM " + std::to_string(port), {}});
#else
    std::vector<std::string> seen;
    for (const std::string& candidate : candidates) {
        const auto first = candidate.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        const std::string path = candidate.substr(first, candidate.find_last_not_of(" \t") - first + 1);
        if (std::find(seen.begin(), seen.end(), path) != seen.end())
            continue;
        seen.push_back(path);
        if (probe.ProbeDevice(path))
            choices.push_back({path, path});
    }
#endif
    return choices;
}

} // namespace klt
