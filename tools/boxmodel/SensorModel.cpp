/*
 * Models the sensor's registers and its live readings. The persistent state holds the EEPROM copy,
 * the factory copy and the MAC; the working registers are copied from the EEPROM at power-up and
 * moved between the copies by the store and reload calls. readSpecial answers the read-only
 * addresses in this order: pinned test values first, then the MAC from persistent state, the
 * identity, computed sweeping magnet positions, and fixed factory measurements.
 */
#include "tools/boxmodel/SensorModel.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace klt::emu {

namespace {

// One full sine cycle of each magnet's sweep takes 20 s.
constexpr double kSweepPeriodMs = 20000.0;

} // namespace

RegisterSet SensorModel::defaultRegisters() {
    return klt::FactorySensorRegisters();
}

// The EEPROM and factory copies start equal, so reloading the factory settings on a fresh sensor
// changes nothing.
PersistentState SensorModel::defaultState() {
    PersistentState state;
    state.eeprom = defaultRegisters();
    state.factory = state.eeprom;
    state.macHigh = klt::kFactorySensorMacHigh;
    state.macLow = klt::kFactorySensorMacLow;
    return state;
}

// Working registers start as the EEPROM copy, exactly as after a power cycle.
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
        working_[26] > 0 && working_[26] <= 100000 ? working_[26] : klt::kFactorySensorLengthMm;
    const double lengthUm = lengthMm * 1000.0;
    const double phase =
        2.0 * std::numbers::pi * nowMs / kSweepPeriodMs + (magnet == 2 ? std::numbers::pi / 2 : 0.0);
    const double amplitude = magnet == 2 ? 0.25 : 0.4;
    // Magnet 1 sweeps from 10% to 90% of the length and magnet 2 from 25% to 75%. For a 1000 mm
    // rod at 5000 ms, magnet 1 has phase π/2 and sin 1, giving 1000000 × 0.9 = 900000 µm.
    return static_cast<std::int32_t>(std::lround(lengthUm * (0.5 + amplitude * std::sin(phase))));
}

std::optional<std::int32_t> SensorModel::readSpecial(std::uint8_t address, double nowMs) const {
    if (!isReadableSpecial(address))
        return std::nullopt;
    // Pins are consulted only after the special-address check, so a pin on a working-register
    // address never shows through here.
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
        return klt::kFactorySensorThresholdPeak;
    case proto::ThresholdPwmAddress:
        return klt::kFactorySensorThresholdPwm;
    case proto::InputVoltageAddress:
        return klt::kFactorySensorInputVoltage;
    case proto::TemperatureAddress:
        return klt::kFactorySensorTemperature;
    default:
        return std::nullopt;
    }
}

} // namespace klt::emu
