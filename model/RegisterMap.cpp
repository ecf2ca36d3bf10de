/*
 * Describes each of the 48 image cells in one constant table: cells 0 to 41 carry their register
 * number as the last field, cells 42 to 47 the special address they are read from. Each row also
 * gives the cell's name, unit, encoding, the object names of the controls showing it, and a flag
 * that is true only on the Hidden rows. The lookups below all read this one table. A compile-time
 * check keeps each row at the index of its cell, which lets FindCell index directly, while the
 * name and control lookups scan it row by row.
 */
#include "model/RegisterMap.h"

#include "model/SpecialAddresses.h"

namespace klt {
namespace {

using E = CellEncoding;
using Controls = std::array<std::string_view, 4>;

// Gives the register number as the same std::uint8_t the special-address rows use, so every row of
// the table has one type in its last field.
constexpr std::uint8_t Reg(int number) {
    return static_cast<std::uint8_t>(number);
}

// Rows are in cell order, 0 to 47; a row added or moved must keep that order, or the static_assert
// below stops the build.
constexpr std::array<CellInfo, kImageCells> kCells{{
    {Hidden0Reg, "Hidden0Reg", "", E::Opaque, {}, true, Reg(0)},
    {Function1StartReg, "Function1StartReg", "µm", E::FunctionPoint, Controls{"Function1MinPosition"}, false,
     Reg(1)},
    {Function1EndReg, "Function1EndReg", "µm", E::FunctionPoint, Controls{"Function1MaxPosition"}, false,
     Reg(2)},
    {Function1GainReg, "Function1GainReg", "", E::FunctionGain, {}, false, Reg(3)},
    {Output1StartReg, "Output1StartReg", "mV/µA", E::OutputFraction, Controls{"Output1StartOut"}, false,
     Reg(4)},
    {Output1SpanReg, "Output1SpanReg", "mV/µA", E::OutputSpan, Controls{"Output1EndOut"}, false, Reg(5)},
    {Dac1MinReg, "Dac1MinReg", "mV/µA", E::DacCalibration, Controls{"MinOut1"}, false, Reg(6)},
    {Dac1MaxReg, "Dac1MaxReg", "mV/µA", E::DacCalibration, Controls{"MaxOut1"}, false, Reg(7)},
    {Output1RangeStartReg, "Output1RangeStartReg", "mV/µA", E::OutputFraction, {}, false, Reg(8)},
    {Output1RangeEndReg, "Output1RangeEndReg", "mV/µA", E::OutputFraction, {}, false, Reg(9)},
    {Channel1SetupReg, "Channel1SetupReg", "", E::ChannelSetup, Controls{"Output1Select", "Function1Source"},
     false, Reg(10)},
    {Output1ErrorReg, "Output1ErrorReg", "mV/µA", E::OutputFraction, Controls{"Output1GlobErr"}, false,
     Reg(11)},
    {Hidden12Reg, "Hidden12Reg", "", E::Opaque, {}, true, Reg(12)},
    {Function2StartReg, "Function2StartReg", "µm", E::FunctionPoint, Controls{"Function2MinPosition"}, false,
     Reg(13)},
    {Function2EndReg, "Function2EndReg", "µm", E::FunctionPoint, Controls{"Function2MaxPosition"}, false,
     Reg(14)},
    {Function2GainReg, "Function2GainReg", "", E::FunctionGain, {}, false, Reg(15)},
    {Output2StartReg, "Output2StartReg", "mV/µA", E::OutputFraction, Controls{"Output2StartOut"}, false,
     Reg(16)},
    {Output2SpanReg, "Output2SpanReg", "mV/µA", E::OutputSpan, Controls{"Output2EndOut"}, false, Reg(17)},
    {Dac2MinReg, "Dac2MinReg", "mV/µA", E::DacCalibration, Controls{"MinOut2"}, false, Reg(18)},
    {Dac2MaxReg, "Dac2MaxReg", "mV/µA", E::DacCalibration, Controls{"MaxOut2"}, false, Reg(19)},
    {Output2RangeStartReg, "Output2RangeStartReg", "mV/µA", E::OutputFraction, {}, false, Reg(20)},
    {Output2RangeEndReg, "Output2RangeEndReg", "mV/µA", E::OutputFraction, {}, false, Reg(21)},
    {Channel2SetupReg, "Channel2SetupReg", "", E::ChannelSetup, Controls{"Output2Select"}, false, Reg(22)},
    {Output2ErrorReg, "Output2ErrorReg", "mV/µA", E::OutputFraction, Controls{"Output2GlobErr"}, false,
     Reg(23)},
    {Hidden24Reg, "Hidden24Reg", "", E::Opaque, {}, true, Reg(24)},
    {FactoryNumberReg, "FactoryNumberReg", "", E::Integer, Controls{"FactoryNumber", "FactoryLabel"}, false,
     Reg(25)},
    {LengthReg, "LengthReg", "mm", E::Integer, Controls{"Length", "LengthLabel"}, false, Reg(26)},
    {UltrasonicSpeedReg, "UltrasonicSpeedReg", "cm/s", E::Integer, Controls{"UltrasonicSpeed"}, false,
     Reg(27)},
    {CycleTimeReg, "CycleTimeReg", "µs", E::QuarterMicroseconds, Controls{"CycleTime"}, false, Reg(28)},
    {SensorSetupReg, "SensorSetupReg", "", E::SensorSetup,
     Controls{"VWindow", "ChargepumpSettings", "Hardware1", "Hardware2"}, false, Reg(29)},
    {OffsetReg, "OffsetReg", "µm", E::Integer, Controls{"Offset"}, false, Reg(30)},
    {Hidden31Reg, "Hidden31Reg", "", E::Opaque, {}, true, Reg(31)},
    {Hidden32Reg, "Hidden32Reg", "", E::Opaque, {}, true, Reg(32)},
    {Hidden33Reg, "Hidden33Reg", "", E::Opaque, {}, true, Reg(33)},
    {Hidden34Reg, "Hidden34Reg", "", E::Opaque, {}, true, Reg(34)},
    {Hidden35Reg, "Hidden35Reg", "", E::Opaque, {}, true, Reg(35)},
    {Hidden36Reg, "Hidden36Reg", "", E::Opaque, {}, true, Reg(36)},
    {Hidden37Reg, "Hidden37Reg", "", E::Opaque, {}, true, Reg(37)},
    {AutodetectionReg, "AutodetectionReg", "", E::Flag, Controls{"CheckBoxAutodetection"}, false, Reg(38)},
    {BalluffBitReg, "BalluffBitReg", "", E::Flag, Controls{"CheckBoxBallufBit"}, false, Reg(39)},
    {VqmMinPeakReg, "VqmMinPeakReg", "", E::Integer, Controls{"EditVqmMinPeak"}, false, Reg(40)},
    {BalluffMinPeakReg, "BalluffMinPeakReg", "", E::Integer, Controls{"EditBallufMinPeak"}, false, Reg(41)},
    {ThresholdPeakCell, "ThresholdPeakCell", "", E::Integer, Controls{"EditThresholdPeak"}, false,
     ThresholdPeakAddress},
    {ThresholdPwmCell, "ThresholdPwmCell", "", E::Integer, Controls{"EditThresholdPWM"}, false,
     ThresholdPwmAddress},
    {InputVoltageCell, "InputVoltageCell", "V", E::Integer, Controls{"EditInputVoltage"}, false,
     InputVoltageAddress},
    {TemperatureCell, "TemperatureCell", "°C", E::TenthsOfDegree, Controls{"EditTemperature"}, false,
     TemperatureAddress},
    {MacHighCell, "MacHighCell", "", E::Integer, Controls{"EditMACAddressH"}, false, MacHighAddress},
    {MacLowCell, "MacLowCell", "", E::Integer, Controls{"EditMACAddressL"}, false, MacLowAddress},
}};

// The table is indexed by cell number; a row out of place would silently describe the
// wrong register.
constexpr bool RowsInCellOrder() {
    // Checked at compile time. For example, a row for cell 5 placed at index 4 returns false here.
    for (std::size_t i = 0; i < kCells.size(); ++i)
        if (kCells[i].cell != static_cast<int>(i))
            return false;
    return true;
}
// Without this check, FindCell would hand out the description of a neighbouring register for a
// misplaced row.
static_assert(RowsInCellOrder());

} // namespace

// The span views the static table, so it stays valid for the whole run of the program.
std::span<const CellInfo> CellTable() {
    return kCells;
}

const CellInfo* FindCell(int cell) {
    // Any number outside 0 to 47, such as -1 or 48, gives nullptr rather than reading past the
    // table.
    if (cell < 0 || cell >= static_cast<int>(kCells.size()))
        return nullptr;
    // Direct indexing is valid because the static_assert above holds each row at the index of its
    // cell.
    return &kCells[static_cast<std::size_t>(cell)];
}

// Compares with the name column, such as "LengthReg"; the first row that matches is returned, and
// nullptr if none does.
const CellInfo* FindCellByName(std::string_view name) {
    for (const auto& info : kCells)
        if (info.name == name)
            return &info;
    return nullptr;
}

const CellInfo* FindCellByControl(std::string_view objectName) {
    // Unused control slots are empty string_views, and row 0 has only empty slots, so without this
    // check an empty name would match Hidden0Reg.
    if (objectName.empty())
        return nullptr;
    // Scans all four slots of each row, since a row can have several controls; SensorSetupReg has
    // four of them. The first row naming the control wins.
    for (const auto& info : kCells)
        for (const auto& control : info.controls)
            if (control == objectName)
                return &info;
    return nullptr;
}

} // namespace klt
