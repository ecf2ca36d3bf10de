#pragma once

#include "tools/boxmodel/EmulatorTiming.h"

#include <optional>
#include <string>
#include <vector>

namespace klt::emu {

struct Options {
    std::string linkPath;
    std::string statePath;
    std::string logPath;
    bool wireDelay = true;
    double ackDelayMs = kWriteAckDelayMs;
    std::vector<std::string> faults;
    bool help = false;
};

// Nothing and a message for a command line it cannot make sense of.
std::optional<Options> parseCommandLine(const std::vector<std::string>& arguments, std::string& error);
std::string helpText();

} // namespace klt::emu
