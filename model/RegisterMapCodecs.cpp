#include "model/RegisterMapCodecs.h"

#include "model/NumberFormat.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace klt {
namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// The divisor of every fraction. An empty range reaching this far would be a division by
// zero; it is taken as 1, the range EnsureDacSpan would have made of it.
std::int64_t RangeOf(std::int32_t dacMin, std::int32_t dacMax) {
    const std::int64_t range = std::int64_t{dacMax} - dacMin;
    return range == 0 ? 1 : range;
}

// |difference| < 2^32, so difference x 65536 < 2^48 and the integer quotient is exact;
// integer division truncates toward zero as the encoding asks.
std::int32_t FractionOf(std::int64_t difference, std::int64_t range) {
    return Saturated(difference * kFullFraction / range);
}

// Rounds numerator / 65536 + offset to the nearest integer, ties to even. The offset is
// added before the tie is decided because the parity that counts is that of the result.
std::int64_t RoundedOver65536(std::int64_t numerator, std::int64_t offset) {
    std::int64_t quotient = numerator / kFullFraction;
    std::int64_t remainder = numerator % kFullFraction;
    if (remainder < 0) {
        quotient -= 1;
        remainder += kFullFraction;
    }
    std::int64_t result = quotient + offset;
    constexpr std::int64_t half = kFullFraction / 2;
    if (remainder > half || (remainder == half && result % 2 != 0))
        result += 1;
    return result;
}

std::int32_t& ValueAt(ParameterImageCells& cells, int cell) {
    return cells[static_cast<std::size_t>(cell)].value;
}

} // namespace

std::int32_t EncodeFraction(std::int32_t value, std::int32_t dacMin, std::int32_t dacMax) {
    return FractionOf(std::int64_t{value} - dacMin, RangeOf(dacMin, dacMax));
}

std::int32_t EncodeSpan(std::int32_t start, std::int32_t end, std::int32_t dacMin, std::int32_t dacMax) {
    return FractionOf(std::int64_t{end} - start, RangeOf(dacMin, dacMax));
}

OutputRangeFractions EncodeOutputRange(std::int32_t start, std::int32_t end, std::int32_t dacMin,
                                       std::int32_t dacMax) {
    const std::int32_t startFraction = EncodeFraction(start, dacMin, dacMax);
    return {startFraction, EncodeSpan(start, end, dacMin, dacMax), startFraction,
            EncodeFraction(end, dacMin, dacMax)};
}

std::int64_t DecodeFraction(std::int32_t fraction, std::int32_t dacMin, std::int32_t dacMax) {
    // |range| < 2^32 and |fraction| <= 2^31: the product stays below 2^63.
    const std::int64_t range = std::int64_t{dacMax} - dacMin;
    return RoundedOver65536(range * fraction, dacMin);
}

std::int64_t DecodeEnd(std::int64_t shownStart, std::int32_t span, std::int32_t dacMin, std::int32_t dacMax) {
    // A decoded start never leaves +-2^48; the clamp only keeps a caller's nonsense from
    // overflowing the sum.
    constexpr std::int64_t bound = std::int64_t{1} << 61;
    const std::int64_t range = std::int64_t{dacMax} - dacMin;
    return RoundedOver65536(range * span, std::clamp(shownStart, -bound, bound));
}

bool EnsureDacSpan(ParameterImageCells& cells, Channel channel) {
    const auto regs = RegistersOf(channel);
    const std::int32_t dacMin = cells[static_cast<std::size_t>(regs.dacMin)].value;
    std::int32_t& dacMax = cells[static_cast<std::size_t>(regs.dacMax)].value;
    if (dacMax != dacMin)
        return false;
    dacMax = dacMin == kInt32Max ? dacMin - 1 : dacMin + 1;
    return true;
}

std::int32_t FunctionGain(std::int32_t start, std::int32_t end) {
    if (start == end)
        return std::numeric_limits<std::int32_t>::max();
    // Unsigned arithmetic wraps by definition, so the distance of INT32_MIN and INT32_MAX
    // is 4294967295 instead of an overflow, and the quotient is at least 1.
    constexpr std::uint32_t allOnes = 0xFFFFFFFFu;
    const auto a = static_cast<std::uint32_t>(start);
    const auto b = static_cast<std::uint32_t>(end);
    const std::uint32_t gain = start < end ? allOnes / (b - a) : 0u - allOnes / (a - b);
    return static_cast<std::int32_t>(gain);
}

double VelocityWindow(std::int32_t cycleTimeReg, std::int32_t sensorSetupReg) {
    const auto cycles = static_cast<std::uint32_t>(sensorSetupReg) & 0x3Fu;
    return static_cast<double>(cycles) * (static_cast<double>(cycleTimeReg) * 0.25);
}

double VelocityWindow(const ParameterImageCells& cells) {
    return VelocityWindow(cells[CycleTimeReg].value, cells[SensorSetupReg].value);
}

double VelocityFactor(double velocityWindow) {
    return velocityWindow == 0.0 ? 1.0 : 1.0 / velocityWindow;
}

std::uint32_t WholeVelocityWindow(std::int32_t cycleTimeReg, std::int32_t sensorSetupReg) {
    const auto cycles = static_cast<std::uint32_t>(sensorSetupReg) & 0x3Fu;
    return cycles * (static_cast<std::uint32_t>(cycleTimeReg) / 4u);
}

double ShownFunctionValue(int kind, std::int32_t reg, double velocityWindow) {
    switch (kind) {
    case PositionKind:
        return reg * 0.001;
    case VelocityKind:
    case AbsVelocityKind:
        return reg * VelocityFactor(velocityWindow);
    default:
        return reg;
    }
}

std::int32_t FunctionRegisterValue(int kind, double shown, double velocityWindow) {
    switch (kind) {
    case VelocityKind:
    case AbsVelocityKind:
        // Multiplying by the window, not dividing by its reciprocal: the window is a
        // multiple of 0.25 and exact, so an exact half stays an exact half.
        return RoundHalfEven(velocityWindow == 0.0 ? shown : shown * velocityWindow);
    case TemperatureKind:
        return RoundHalfEven(shown);
    default:
        return RoundHalfEven(shown * 1000.0);
    }
}

void StoreFunctionPoint(ParameterImageCells& cells, Channel channel, bool endPoint, int kind, double shown) {
    const auto regs = RegistersOf(channel);
    ValueAt(cells, endPoint ? regs.end : regs.start) =
        FunctionRegisterValue(kind, shown, VelocityWindow(cells));
    ValueAt(cells, regs.gain) = FunctionGain(ValueAt(cells, regs.start), ValueAt(cells, regs.end));
}

void StoreOutputRange(ParameterImageCells& cells, Channel channel, std::int32_t start, std::int32_t end) {
    const auto regs = RegistersOf(channel);
    EnsureDacSpan(cells, channel);
    const OutputRangeFractions fractions =
        EncodeOutputRange(start, end, ValueAt(cells, regs.dacMin), ValueAt(cells, regs.dacMax));
    ValueAt(cells, regs.outputStart) = fractions.start;
    ValueAt(cells, regs.outputSpan) = fractions.span;
    ValueAt(cells, regs.rangeStart) = fractions.rangeStart;
    ValueAt(cells, regs.rangeEnd) = fractions.rangeEnd;
}

void StoreOutputError(ParameterImageCells& cells, Channel channel, std::int32_t error) {
    const auto regs = RegistersOf(channel);
    EnsureDacSpan(cells, channel);
    ValueAt(cells, regs.error) =
        EncodeFraction(error, ValueAt(cells, regs.dacMin), ValueAt(cells, regs.dacMax));
}

std::int32_t DefaultCycleTimeMicroseconds(std::int32_t lengthMm) {
    constexpr std::array<std::pair<std::int32_t, std::int32_t>, 3> upTo{
        {{1200, 500}, {2400, 1000}, {4800, 2000}}};
    for (const auto& [limit, micro] : upTo)
        if (lengthMm <= limit)
            return micro;
    return 5000;
}

int DefaultChargePumpIndex(std::int32_t lengthMm) {
    if (lengthMm <= 625)
        return 0;
    return lengthMm <= 1875 ? 1 : 2;
}

std::optional<std::int32_t> DefaultVWindow(std::int32_t cycleTimeReg) {
    constexpr std::int32_t kMicrosecondsPerWindow = 10000;
    const std::int32_t micro = cycleTimeReg / 4;
    if (micro <= 0)
        return std::nullopt;
    return kMicrosecondsPerWindow / micro;
}

std::uint16_t DacCode(std::int32_t typed) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(typed) & 0xFFFFu);
}

} // namespace klt
