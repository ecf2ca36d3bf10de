#pragma once

#include "model/ImageTypes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace klt {

class TAnalogCom;

// What tells one sensor from another. The factory number alone does not: downloads copy it
// from the file into every sensor they program. The DAC calibration is measured per sensor
// and the MAC address is the sensor's own, so together they tell sensors apart even when
// their factory numbers agree.
struct SensorIdentity {
    // The registers that hold it, in the order they are read.
    static constexpr std::array<std::uint8_t, 5> kRegisters{25, 6, 7, 18, 19};

    std::int32_t factoryNumber = 0;
    // Registers 6, 7, 18, 19: DAC 1 minimum and maximum, DAC 2 minimum and maximum.
    std::array<std::int32_t, 4> dac{};
    // Not known for a sensor that refuses the address, nor for an image made from a file.
    std::optional<std::int32_t> macHigh;
    std::optional<std::int32_t> macLow;

    // Everything equal, the knowledge of the MAC address included: a sensor that gave its MAC
    // once and now refuses it is not taken for the same one.
    bool operator==(const SensorIdentity&) const = default;

    // The value this identity keeps for a register or special address (25, 6, 7, 18, 19, 50,
    // 51); nullopt for any other address, or a MAC half not known.
    std::optional<std::int32_t> ValueOf(std::uint8_t address) const;
    // The identity once a write to this address has been taken; other addresses change nothing.
    SensorIdentity With(std::uint8_t address, std::int32_t value) const;
};

// The identity an image holds; nullopt when the factory number or a DAC register is not
// valid in it. The MAC halves are taken where their cells are valid.
std::optional<SensorIdentity> IdentityOfImage(const ParameterImageCells& cells);

// Whether a sensor showing seen is the hardware known was taken from: the same DAC
// calibration, and each MAC half the same where both sides know it. The factory number does
// not count here: a download or an edit may have given the same hardware another one.
bool SameHardware(const SensorIdentity& known, const SensorIdentity& seen);

// Reads the identity from the sensor: seven read exchanges, the factory number first, nothing
// else, and the image is left alone. nullopt as soon as one of registers 25, 6, 7, 18, 19 is
// not answered (its address in unanswered, if given); a MAC half the sensor refuses is left
// unknown, one whose answer was lost makes the whole reading fail.
std::optional<SensorIdentity> ReadSensorIdentity(TAnalogCom& com, std::uint8_t* unanswered = nullptr);

// What differs between two identities, for a message: "factory number 23110457 -> 12345678,
// DAC 1 minimum (register 6) 12 -> 100". Empty when they are equal.
std::string IdentityDifference(const SensorIdentity& before, const SensorIdentity& after);

} // namespace klt
