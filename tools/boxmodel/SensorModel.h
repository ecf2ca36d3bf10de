#pragma once

#include "link/Protocol.h"
#include "model/FactorySensor.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace klt::emu {

using RegisterSet = std::array<std::int32_t, proto::kRegisterCount>;

// What survives a power cycle: the EEPROM copy the sensor starts from, the factory copy it
// can be reset to, and the MAC address, which lives in the sensor's own non-volatile memory.
struct PersistentState {
    RegisterSet eeprom{};
    RegisterSet factory{};
    std::int32_t macHigh = 0;
    std::int32_t macLow = 0;

    bool operator==(const PersistentState&) const = default;
};

// The sensor behind the box: 42 working registers in front of an EEPROM copy and a factory
// copy, a magnet moving along the rod, and a few read-only measurements.
class SensorModel {
public:
    // The sensor as it leaves the factory, the one demo mode shows too.
    static RegisterSet defaultRegisters();
    static PersistentState defaultState();
    static constexpr std::int32_t kDefaultIdentity = klt::kFactorySensorIdentity;

    explicit SensorModel(PersistentState state = defaultState());

    // Power-up: the working registers come from the EEPROM.
    void powerUp() { working_ = state_.eeprom; }
    void storeEeprom() { state_.eeprom = working_; }
    void storeFactory() { state_.factory = working_; }
    void reloadFactory() { working_ = state_.factory; }

    std::int32_t workingRegister(int index) const { return working_.at(static_cast<std::size_t>(index)); }
    void setWorkingRegister(int index, std::int32_t value) {
        working_.at(static_cast<std::size_t>(index)) = value;
    }
    const PersistentState& state() const { return state_; }
    void setMacHigh(std::int32_t value) { state_.macHigh = value; }
    void setMacLow(std::int32_t value) { state_.macLow = value; }

    std::int32_t identity() const { return identity_; }
    void setIdentity(std::int32_t value) { identity_ = value; }

    // The values behind the read-only addresses (magnets, measurements, MAC, identity) at the
    // given moment; nothing for an address the sensor does not know.
    std::optional<std::int32_t> readSpecial(std::uint8_t address, double nowMs) const;
    static bool isReadableSpecial(std::uint8_t address);
    // A measurement pinned to a fixed value (a test wants a known magnet position).
    void pinMeasurement(std::uint8_t address, std::int32_t value) { pinned_[address] = value; }
    void unpinMeasurements() { pinned_.clear(); }
    void unpinMeasurement(std::uint8_t address) { pinned_.erase(address); }

    // Position of magnet 1 or 2 in µm, sweeping slowly within the sensor's length.
    std::int32_t magnetPosition(int magnet, double nowMs) const;

private:
    PersistentState state_;
    RegisterSet working_{};
    std::int32_t identity_ = kDefaultIdentity;
    std::map<std::uint8_t, std::int32_t> pinned_;
};

} // namespace klt::emu
