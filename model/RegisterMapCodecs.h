#pragma once

#include "model/ImageTypes.h"
#include "model/RegisterMap.h"

#include <cstdint>
#include <limits>
#include <optional>

// Conversions between register values and engineering units. All arithmetic on register
// values is done in 64-bit integers or doubles: a sensor may hand us any 32-bit pattern, and
// extreme values must give a sane number, never undefined behaviour.
namespace klt {

// A 64-bit intermediate brought back into a register: beyond the 32-bit range it stops at
// the nearer end instead of wrapping round.
inline constexpr std::int32_t Saturated(std::int64_t value) {
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value < low ? low : value > high ? high : value);
}

// --- Output values as a FractionOfRange: 0 is the DAC minimum, 65536 its maximum ---

inline constexpr std::int32_t kFullFraction = 65536;

// (value - dacMin) x 65536 / (dacMax - dacMin), truncated toward zero. The quotient is
// computed exactly in integers, which is what the floating-point formula means but cannot
// always deliver for extreme ranges. A result beyond the 32-bit range saturates at its ends.
// Callers make the range non-empty first (EnsureDacSpan); an empty range left here is
// treated as a range of 1 rather than divided by.
std::int32_t EncodeFraction(std::int32_t value, std::int32_t dacMin, std::int32_t dacMax);
// Span register: (end - start) x 65536 / (dacMax - dacMin), truncated and saturated the same.
std::int32_t EncodeSpan(std::int32_t start, std::int32_t end, std::int32_t dacMin, std::int32_t dacMax);

// The four registers written for a start or end edit, in the order they are written.
struct OutputRangeFractions {
    std::int32_t start;      // registers 4 / 16
    std::int32_t span;       // 5 / 17
    std::int32_t rangeStart; // 8 / 20, always equal to start
    std::int32_t rangeEnd;   // 9 / 21
};
OutputRangeFractions EncodeOutputRange(std::int32_t start, std::int32_t end, std::int32_t dacMin,
                                       std::int32_t dacMax);

// (dacMax - dacMin) x fraction / 65536 + dacMin, rounded to the nearest integer with ties
// to even, computed exactly. Extreme registers can give values beyond 32 bits; they are
// returned as they are, so the user sees what the sensor holds.
std::int64_t DecodeFraction(std::int32_t fraction, std::int32_t dacMin, std::int32_t dacMax);
// The end value: the shown start value plus (dacMax - dacMin) x span / 65536, rounded as a
// whole, so the tie goes to the even end value, not to an even increment.
std::int64_t DecodeEnd(std::int64_t shownStart, std::int32_t span, std::int32_t dacMin, std::int32_t dacMax);

// The DAC maximum cell of the channel is raised by 1 when it equals the minimum, so that no
// output value is ever divided by an empty range. Only the image changes; the sensor keeps
// its own value until the maximum is written. Returns true when the cell was changed.
// A minimum of 2147483647 cannot be exceeded; the maximum then becomes minimum - 1.
bool EnsureDacSpan(ParameterImageCells& cells, Channel channel);

// --- Function gain, registers 3 and 15 ---

// Equal points give 2147483647. Otherwise 4294967295 divided by the distance of the points
// taken as an unsigned 32-bit number, negated (in 32-bit arithmetic) when the start lies
// above the end; the 32-bit pattern is returned as a signed value. One µm below the end
// gives the all-ones pattern (-1), one µm above gives 1.
std::int32_t FunctionGain(std::int32_t start, std::int32_t end);

// --- Velocity scaling ---

// (register 29 AND 0x3F) x register 28 x 0.25: the velocity window in µs.
double VelocityWindow(std::int32_t cycleTimeReg, std::int32_t sensorSetupReg);
double VelocityWindow(const ParameterImageCells& cells);
// 1 / window, or exactly 1.0 for a window of 0.
double VelocityFactor(double velocityWindow);
// The Extended page's variant: whole microseconds, (bits 0-5) x (register 28 / 4 as an
// unsigned number, remainder dropped), in unsigned 32-bit arithmetic.
std::uint32_t WholeVelocityWindow(std::int32_t cycleTimeReg, std::int32_t sensorSetupReg);

// --- Defaults that follow the sensor's length (mm) and cycle time ---

// The cycle time in µs that suits a length: up to 1200 mm 500, up to 2400 mm 1000, up to
// 4800 mm 2000, beyond that 5000.
std::int32_t DefaultCycleTimeMicroseconds(std::int32_t lengthMm);
// The charge-pump item for a length: up to 625 mm "1 Stage" (0), up to 1875 mm "3 Stages"
// (1), beyond that "6 Stages" (2). The group's hint says 650 and 1850 mm; the sensor's own
// rule is 625 and 1875.
int DefaultChargePumpIndex(std::int32_t lengthMm);
// The velocity window that suits a cycle time (register 28): 10000 / µs, truncated; nothing
// for a cycle time of 0 µs or less, which keeps the window as it is. A quotient above 63
// loses its upper bits when it is stored (WithVWindow).
std::optional<std::int32_t> DefaultVWindow(std::int32_t cycleTimeReg);

// --- DAC commands ---

// The code a typed DAC value drives: its low 16 bits, so -1 drives 65535 and 70000 drives 4464.
std::uint16_t DacCode(std::int32_t typed);
inline constexpr std::uint16_t kDacMinCode = 0;
inline constexpr std::uint16_t kDacMaxCode = 65535;

// --- Function kinds: the item index of the hidden "Function" selection ---

enum FunctionKind : int {
    PositionKind = 0,    // shown in mm, held in µm
    VelocityKind = 1,    // shown in m/s
    AbsVelocityKind = 2, // shown in m/s
    TemperatureKind = 3, // shown in °C
};

// The value shown for a point register: position x 0.001, velocity x VelocityFactor, any
// other kind (temperature, no selection) the register value itself.
double ShownFunctionValue(int kind, std::int32_t reg, double velocityWindow);
// The register value for a shown value x, rounded with ties to even and saturated to 32
// bits: position x x 1000; velocity x x window (x itself for a window of 0); temperature
// whole degrees; no selection is taken as millimetres like a position.
std::int32_t FunctionRegisterValue(int kind, double shown, double velocityWindow);

// --- Edits: what a typed value puts into the image ---
// Only values change here; a cell becomes valid when the sensor takes its write.

// A start or end point typed in the unit of the function's kind goes into its register, and
// the gain register follows from both points at once: the sensor scales with the gain, so a
// point without its gain would be half an edit.
void StoreFunctionPoint(ParameterImageCells& cells, Channel channel, bool endPoint, int kind, double shown);
// An output's start and end value (mV or µA) as its four range fractions: start, span,
// range start and range end. The DAC range is made non-empty first (EnsureDacSpan).
void StoreOutputRange(ParameterImageCells& cells, Channel channel, std::int32_t start, std::int32_t end);
// The output's value under error as its fraction, after the same guard of the DAC range.
void StoreOutputError(ParameterImageCells& cells, Channel channel, std::int32_t error);

} // namespace klt
