/*
 * Reads and rewrites the bit fields of the channel setup registers and the sensor setup register,
 * always working on the unsigned pattern and clearing only the bits each writer owns, so every
 * other bit goes back as it came. Readers turn a field into a selection index, with -1 or nullopt
 * when the pattern matches no item. Writers take such an index and return the value unchanged for
 * an index outside the items. The output type index is also mapped to a kind, a unit text and an
 * item text through kOutputTypeItems.
 */
#include "model/RegisterMapBitFields.h"

namespace klt {
namespace {

// Bit work is done on the unsigned pattern; converting back to int32 keeps the pattern.
constexpr std::uint32_t Bits(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}
constexpr std::int32_t Value(std::uint32_t bits) {
    return static_cast<std::int32_t>(bits);
}

constexpr std::uint32_t kFunctionShift = 16;
constexpr std::uint32_t kFunctionField = 0x3u << kFunctionShift;    // bits 16-17
// Wider than the two-bit field, so choosing a function also zeroes bits 18-23.
constexpr std::uint32_t kFunctionCleared = 0xFFu << kFunctionShift; // bits 16-23
constexpr std::uint32_t kSourceField = 0xFu;                        // bits 0-3
constexpr std::uint32_t kVWindowField = 0x3Fu;                      // bits 0-5
// Bits 6-7 are shown but never stored by WithVWindow, which keeps only the low six bits.
constexpr std::uint32_t kVWindowShown = 0xFFu;                      // bits 0-7
constexpr std::uint32_t kChargePumpField = 0xE000u;                 // bits 13-15
constexpr std::array<std::uint32_t, 3> kChargePumpCodes{0x4000u, 0x8000u, 0xC000u};
constexpr std::uint32_t kOutputTypeMask = 0xFu;

constexpr std::uint32_t OutputTypeShift(Channel channel) {
    // Example: 0x00320000 gives code 2 for channel 1 (item 1, "0-20mA") and code 3 for channel 2
    // (item 2, "+10V").
    return channel == Channel::Two ? 20u : 16u;
}

} // namespace

int OutputFunctionIndex(std::int32_t channelSetup) {
    const auto field = (Bits(channelSetup) & kFunctionField) >> kFunctionShift;
    if (field == 0)
        return -1;
    // Field 3 has no item; the selection is limited to the last of the two.
    return field >= 2 ? 1 : 0;
}

std::int32_t WithOutputFunction(std::int32_t channelSetup, int index) {
    if (index < -1 || index > 1)
        return channelSetup;
    // Index -1 gives field 0, index 0 gives 0x10000, index 1 gives 0x20000.
    const auto field = static_cast<std::uint32_t>(index + 1) << kFunctionShift;
    return Value((Bits(channelSetup) & ~kFunctionCleared) | field);
}

std::int32_t WithMagnetSource(std::int32_t channelSetup, int sourceIndex) {
    auto bits = Bits(channelSetup) & ~kSourceField;
    if (sourceIndex >= 0 && sourceIndex <= 2)
        bits |= 1u << sourceIndex;
    return Value(bits);
}

int VWindowShown(std::int32_t sensorSetup) {
    return static_cast<int>(Bits(sensorSetup) & kVWindowShown);
}

int VWindowCycles(std::int32_t sensorSetup) {
    return static_cast<int>(Bits(sensorSetup) & kVWindowField);
}

std::int32_t WithVWindow(std::int32_t sensorSetup, std::int32_t typed) {
    return Value((Bits(sensorSetup) & ~kVWindowField) | (Bits(typed) & kVWindowField));
}

std::int32_t ClearedForCycleTime(std::int32_t sensorSetup) {
    // Clears bits 6-7 as well as the window, so a following WithVWindow starts from zero there.
    return Value(Bits(sensorSetup) & ~kVWindowShown);
}

std::optional<int> ChargePumpIndex(std::int32_t sensorSetup) {
    const auto field = Bits(sensorSetup) & kChargePumpField;
    // Only the exact codes match: 0xE000 or 0x2000 give nullopt.
    for (std::size_t i = 0; i < kChargePumpCodes.size(); ++i)
        if (field == kChargePumpCodes[i])
            return static_cast<int>(i);
    return std::nullopt;
}

std::int32_t WithChargePump(std::int32_t sensorSetup, int index) {
    if (index < 0 || index >= static_cast<int>(kChargePumpCodes.size()))
        return sensorSetup;
    const auto code = kChargePumpCodes[static_cast<std::size_t>(index)];
    return Value((Bits(sensorSetup) & ~kChargePumpField) | code);
}

int OutputTypeIndex(std::int32_t sensorSetup, Channel channel) {
    const auto code = (Bits(sensorSetup) >> OutputTypeShift(channel)) & kOutputTypeMask;
    // The list has five items, so codes 1 to 5 map to indices 0 to 4.
    if (code < 1 || code > kOutputTypeItems.size())
        return -1;
    return static_cast<int>(code) - 1;
}

std::int32_t WithOutputType(std::int32_t sensorSetup, Channel channel, int index) {
    if (index < 0 || index >= static_cast<int>(kOutputTypeItems.size()))
        return sensorSetup;
    const auto shift = OutputTypeShift(channel);
    const auto code = static_cast<std::uint32_t>(index + 1) << shift;
    return Value((Bits(sensorSetup) & ~(kOutputTypeMask << shift)) | code);
}

OutputKind OutputKindOf(int typeIndex) {
    switch (typeIndex) {
    case 0:
        return OutputKind::NoOutput;
    case 1:
    // Items 1 and 4 are the current outputs, 2 and 3 the voltage outputs.
    case 4:
        return OutputKind::Current;
    case 2:
    case 3:
        return OutputKind::Voltage;
    default:
        return OutputKind::NoSelection;
    }
}

std::string_view OutputUnitText(OutputKind kind) {
    switch (kind) {
    case OutputKind::Current:
        return "µA";
    case OutputKind::Voltage:
        return "mV";
    default:
        return {};
    }
}

std::string_view OutputTypeText(int typeIndex) {
    if (typeIndex < 0 || typeIndex >= static_cast<int>(kOutputTypeItems.size()))
        return {};
    return kOutputTypeItems[static_cast<std::size_t>(typeIndex)];
}

} // namespace klt
