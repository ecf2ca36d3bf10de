#include "tools/boxmodel/SensorModel.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace klt::emu {

namespace {

// Output values are kept as fractions of the DAC range scaled to 65536.
std::int32_t fraction(std::int32_t value, std::int32_t dacMin, std::int32_t dacMax) {
    return static_cast<std::int32_t>(double(value - dacMin) * 65536.0 / double(dacMax - dacMin));
}

// The reciprocal span of a function, as the sensor wants it for its scaling.
std::int32_t gain(std::int32_t start, std::int32_t end) {
    if (start == end)
        return 2147483647;
    const auto span =
        static_cast<std::uint32_t>(start < end ? std::int64_t{end} - start : std::int64_t{start} - end);
    const std::uint32_t quotient = 4294967295u / span;
    return static_cast<std::int32_t>(start < end ? quotient : 0u - quotient);
}

struct OutputSetup {
    std::int32_t dacMin, dacMax; // µA or mV at DAC code 0 and full scale
    std::int32_t start, end, error;
};

void putOutput(RegisterSet& r, int base, const OutputSetup& o) {
    // base is the output's start register: 4 for output 1, 16 for output 2.
    const std::int32_t start = fraction(o.start, o.dacMin, o.dacMax);
    r[base] = start;
    r[base + 1] = static_cast<std::int32_t>(double(o.end - o.start) * 65536.0 / double(o.dacMax - o.dacMin));
    r[base + 2] = o.dacMin;
    r[base + 3] = o.dacMax;
    r[base + 4] = start;
    r[base + 5] = fraction(o.end, o.dacMin, o.dacMax);
    r[base + 7] = fraction(o.error, o.dacMin, o.dacMax);
}

constexpr std::int32_t kDefaultLengthMm = 1000;
constexpr double kSweepPeriodMs = 20000.0;

} // namespace

RegisterSet SensorModel::defaultRegisters() {
    RegisterSet r{};
    // Firmware-private registers: not zero, so that a value lost on the way shows.
    r[0] = 0x00005A01;
    r[12] = 0x00005A02;
    r[24] = 0;
    r[31] = 250;
    r[32] = 1200;
    r[33] = -1;
    r[34] = 0x01020304;
    r[35] = 0;
    r[36] = 77;
    r[37] = 0x7FFF0000;

    // Function 1 spans the whole rod, function 2 the middle 800 mm (positions in µm).
    r[1] = 0;
    r[2] = kDefaultLengthMm * 1000;
    r[3] = gain(r[1], r[2]);
    r[13] = 100000;
    r[14] = 900000;
    r[15] = gain(r[13], r[14]);

    // Output 1: 4-20 mA with 3.5 mA on error; the DAC delivers 12 µA at code 0.
    putOutput(r, 4, {12, 24046, 4000, 20000, 3500});
    // Output 2: 0-10 V with 10.5 V on error.
    putOutput(r, 16, {-8, 10750, 0, 10000, 10500});
    // Output 1 follows function 1 fed by magnet 1; output 2 follows function 2.
    r[10] = 0x00010001;
    r[22] = 0x00020000;

    r[25] = 23110457; // factory number
    r[26] = kDefaultLengthMm;
    r[27] = 283000;   // ultrasonic speed of the waveguide, cm/s
    r[28] = 1000 * 4; // 1000 µs cycle, in quarter microseconds
    // VWindow 8 cycles, three charge-pump stages, output 1 "4-20mA" (5), output 2 "+10V" (3).
    r[29] = 8 | 0x8000 | (5 << 16) | (3 << 20);
    r[30] = 1500; // offset, µm

    r[38] = 1; // magnet autodetection on
    r[39] = 0; // Balluff bit off
    r[40] = 1200;
    r[41] = 900;
    return r;
}

PersistentState SensorModel::defaultState() {
    PersistentState state;
    state.eeprom = defaultRegisters();
    state.factory = state.eeprom;
    state.macHigh = 0x70B3;
    state.macLow = 0x3D5A1B2C;
    return state;
}

SensorModel::SensorModel(PersistentState state) : state_(std::move(state)) {
    powerUp();
}

bool SensorModel::isReadableSpecial(std::uint8_t address) {
    switch (address) {
    case proto::MacHighAddress:
    case proto::MacLowAddress:
    case proto::IdentityAddress:
    case proto::Magnet1Address:
    case proto::Magnet2Address:
    case proto::ThresholdPeakAddress:
    case proto::ThresholdPwmAddress:
    case proto::InputVoltageAddress:
    case proto::TemperatureAddress:
        return true;
    default:
        return false;
    }
}

std::int32_t SensorModel::magnetPosition(int magnet, double nowMs) const {
    // A length the user typed as nonsense must not put the magnet off the rod or at NaN.
    const std::int32_t lengthMm =
        working_[26] > 0 && working_[26] <= 100000 ? working_[26] : kDefaultLengthMm;
    const double lengthUm = lengthMm * 1000.0;
    const double phase =
        2.0 * std::numbers::pi * nowMs / kSweepPeriodMs + (magnet == 2 ? std::numbers::pi / 2 : 0.0);
    const double amplitude = magnet == 2 ? 0.25 : 0.4;
    return static_cast<std::int32_t>(std::lround(lengthUm * (0.5 + amplitude * std::sin(phase))));
}

std::optional<std::int32_t> SensorModel::readSpecial(std::uint8_t address, double nowMs) const {
    if (!isReadableSpecial(address))
        return std::nullopt;
    if (const auto pin = pinned_.find(address); pin != pinned_.end())
        return pin->second;
    switch (address) {
    case proto::MacHighAddress:
        return state_.macHigh;
    case proto::MacLowAddress:
        return state_.macLow;
    case proto::IdentityAddress:
        return identity_;
    case proto::Magnet1Address:
        return magnetPosition(1, nowMs);
    case proto::Magnet2Address:
        return magnetPosition(2, nowMs);
    case proto::ThresholdPeakAddress:
        return 1850;
    case proto::ThresholdPwmAddress:
        return 112;
    case proto::InputVoltageAddress:
        return 24;
    case proto::TemperatureAddress:
        return 235;
    default:
        return std::nullopt;
    }
}

} // namespace klt::emu
