#pragma once

#include <array>
#include <cstdint>

// The program's picture of one sensor: what the link fills, the pages show, the files keep.
namespace klt {

inline constexpr int kRegisterCount = 42; // registers 0 to 41
inline constexpr int kImageCells = 48;    // plus six cells filled from special addresses

// One register as the program knows it: the raw value and whether the sensor gave or took it.
struct RegisterCell {
    std::int32_t value = 0;
    bool valid = false;
};

// Cells 0 to 41 mirror the registers; 42 to 47 hold values read from special addresses.
using ParameterImageCells = std::array<RegisterCell, kImageCells>;

enum ExtraCell : int {
    ThresholdPeakCell = 42,
    ThresholdPwmCell = 43,
    InputVoltageCell = 44,
    TemperatureCell = 45,
    MacHighCell = 46,
    MacLowCell = 47,
};

} // namespace klt
