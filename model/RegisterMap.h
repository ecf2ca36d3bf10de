#pragma once

#include "model/ImageTypes.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// What each register of the sensor and each extra cell of the image means, as data. The
// codecs live in RegisterMapCodecs.h (fractions, gain, velocity, function kinds) and
// RegisterMapBitFields.h (registers 10, 22 and 29).
namespace klt {

enum RegisterNumber : int {
    Hidden0Reg = 0,
    Function1StartReg = 1,
    Function1EndReg = 2,
    Function1GainReg = 3,
    Output1StartReg = 4,
    Output1SpanReg = 5,
    Dac1MinReg = 6,
    Dac1MaxReg = 7,
    Output1RangeStartReg = 8,
    Output1RangeEndReg = 9,
    Channel1SetupReg = 10,
    Output1ErrorReg = 11,
    Hidden12Reg = 12,
    Function2StartReg = 13,
    Function2EndReg = 14,
    Function2GainReg = 15,
    Output2StartReg = 16,
    Output2SpanReg = 17,
    Dac2MinReg = 18,
    Dac2MaxReg = 19,
    Output2RangeStartReg = 20,
    Output2RangeEndReg = 21,
    Channel2SetupReg = 22,
    Output2ErrorReg = 23,
    Hidden24Reg = 24,
    FactoryNumberReg = 25,
    LengthReg = 26,
    UltrasonicSpeedReg = 27,
    CycleTimeReg = 28,
    SensorSetupReg = 29,
    OffsetReg = 30,
    Hidden31Reg = 31,
    Hidden32Reg = 32,
    Hidden33Reg = 33,
    Hidden34Reg = 34,
    Hidden35Reg = 35,
    Hidden36Reg = 36,
    Hidden37Reg = 37,
    AutodetectionReg = 38,
    BalluffBitReg = 39,
    VqmMinPeakReg = 40,
    BalluffMinPeakReg = 41,
};

// How a raw cell value turns into what the user sees.
enum class CellEncoding {
    Opaque,              // the sensor's own; carried through reads, files and bulk writes only
    FunctionPoint,       // µm for a position function; other function kinds scale differently
    FunctionGain,        // derived from the two points of the function
    OutputFraction,      // output value as a fraction of the DAC range, 65536 = full range
    OutputSpan,          // difference of two output fractions
    DacCalibration,      // mV or µA delivered at DAC code 0 / full scale
    ChannelSetup,        // bit fields of registers 10 and 22
    SensorSetup,         // bit fields of register 29
    Integer,             // signed decimal
    QuarterMicroseconds, // register 28: shown divided by 4
    Flag,                // any non-zero value is on
    TenthsOfDegree,      // shown times 0.1
};

struct CellInfo {
    int cell;
    std::string_view name;
    // Unit of the raw value once decoded; empty for bare numbers and bit fields. Output
    // values are "mV/µA" because the DAC's output type decides which.
    std::string_view unit;
    CellEncoding encoding;
    // objectNames of the controls that show the cell, empty entries unused.
    std::array<std::string_view, 4> controls;
    // Never shown, edited or interpreted; only read, saved and written back wholesale.
    bool bulkOnly;
    // Where the value comes from: the register number itself for cells 0 to 41, the
    // special address of the protocol for the extra cells.
    std::uint8_t address;
};

// All 48 cells of the image, indexed by cell number.
std::span<const CellInfo> CellTable();
// nullptr for numbers outside 0 to 47 or names and controls nobody has.
const CellInfo* FindCell(int cell);
const CellInfo* FindCellByName(std::string_view name);
const CellInfo* FindCellByControl(std::string_view objectName);

// The two measuring channels use the same register layout, channel 2 twelve registers on.
enum class Channel : int { One = 1, Two = 2 };

struct ChannelRegisters {
    int start, end, gain;
    int outputStart, outputSpan;
    int dacMin, dacMax;
    int rangeStart, rangeEnd;
    int setup;
    int error;
};

constexpr ChannelRegisters RegistersOf(Channel channel) {
    const int shift = channel == Channel::Two ? Function2StartReg - Function1StartReg : 0;
    return {Function1StartReg + shift, Function1EndReg + shift,      Function1GainReg + shift,
            Output1StartReg + shift,   Output1SpanReg + shift,       Dac1MinReg + shift,
            Dac1MaxReg + shift,        Output1RangeStartReg + shift, Output1RangeEndReg + shift,
            Channel1SetupReg + shift,  Output1ErrorReg + shift};
}

} // namespace klt
