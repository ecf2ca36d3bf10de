#pragma once

#include "model/ImageTypes.h"

#include <array>
#include <cstdint>

// A sensor as a new one leaves the factory: what the emulator starts from and what demo mode
// shows, so that both present the same, consistent sensor.
namespace klt {

using RegisterValues = std::array<std::int32_t, kRegisterCount>;

inline constexpr std::int32_t kFactorySensorLengthMm = 1000;
// An identity of this sensor family (family number 625131, firmware 104).
inline constexpr std::int32_t kFactorySensorIdentity = 625131104;
inline constexpr std::int32_t kFactorySensorMacHigh = 0x70B3;
inline constexpr std::int32_t kFactorySensorMacLow = 0x3D5A1B2C;

// The read-only measurements of a sensor at rest on the bench.
inline constexpr std::int32_t kFactorySensorThresholdPeak = 1850;
inline constexpr std::int32_t kFactorySensorThresholdPwm = 112;
inline constexpr std::int32_t kFactorySensorInputVoltage = 24; // V
inline constexpr std::int32_t kFactorySensorTemperature = 235; // 0.1 °C

// Registers 0 to 41 of a 1000 mm sensor with a 4-20 mA output 1 and a 0-10 V output 2,
// calibrated and set up, both functions spanning the rod.
RegisterValues FactorySensorRegisters();

} // namespace klt
