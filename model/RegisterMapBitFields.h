#pragma once

#include "model/RegisterMap.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The bit fields of registers 10, 22 and 29. Every writer here is a read-modify-write of the
// raw value: it changes only the bits it owns and hands every other bit back untouched,
// because the firmware keeps fields of its own in the same registers.
namespace klt {

// --- Registers 10 and 22: the function driving the output, bits 16-17 ---

// -1 when no function is selected (field 0), 0 for "Function 1", 1 for "Function 2". The
// field value 3 has no item of its own and selects the last one, "Function 2".
int OutputFunctionIndex(std::int32_t channelSetup);
// Sets bits 16-17 to index + 1 and clears bits 18-23. Index -1 writes field 0 (no function);
// any other index outside 0 and 1 leaves the register as it is.
std::int32_t WithOutputFunction(std::int32_t channelSetup, int index);

// --- Register 10: magnet source of function 1, bits 0-3 ---

// Sets bit value 1, 2 or 4 for "Magnet 1", "Magnet 2", "M2 - M1" (index 0, 1, 2) after
// clearing bits 0-3; with no selection (any other index) the bits stay cleared.
std::int32_t WithMagnetSource(std::int32_t channelSetup, int sourceIndex);

// --- Register 29 ---

// The VWindow control shows bits 0-7, although only bits 0-5 are the velocity window.
int VWindowShown(std::int32_t sensorSetup);
int VWindowCycles(std::int32_t sensorSetup);
// Stores the low six bits of the typed value: 64 stores 0, 70 stores 6.
std::int32_t WithVWindow(std::int32_t sensorSetup, std::int32_t typed);
// A new cycle time clears bits 0-7 before the velocity window is stored again.
std::int32_t ClearedForCycleTime(std::int32_t sensorSetup);

// Charge pump stages, bits 13-15: item 0 "1 Stage", 1 "3 Stages", 2 "6 Stages". Patterns
// that are not one of the three codes give nullopt: the selection stays as it was.
std::optional<int> ChargePumpIndex(std::int32_t sensorSetup);
// Clears bits 13-15 and sets 0x4000, 0x8000 or 0xC000; other indices change nothing.
std::int32_t WithChargePump(std::int32_t sensorSetup, int index);

// Output type of a DAC, bits 16-19 (channel 1) or 20-23 (channel 2): the item index of
// kOutputTypeItems, -1 for codes 0 and 6 to 15.
int OutputTypeIndex(std::int32_t sensorSetup, Channel channel);
// Writes index + 1 into the channel's four bits; indices outside 0 to 4 change nothing.
std::int32_t WithOutputType(std::int32_t sensorSetup, Channel channel, int index);

// --- Output types ---

inline constexpr std::array<std::string_view, 5> kOutputTypeItems{"--", "0-20mA", "+10V", "+/-10V", "4-20mA"};

enum class OutputKind {
    NoSelection, // no output type known: pages and labels stay as they are
    NoOutput,    // "--": the channel has no analog output
    Current,     // values in µA
    Voltage,     // values in mV
};

OutputKind OutputKindOf(int typeIndex);
// "µA", "mV", or empty for the kinds without a unit.
std::string_view OutputUnitText(OutputKind kind);
// Item text, empty when the index is no item.
std::string_view OutputTypeText(int typeIndex);

} // namespace klt
