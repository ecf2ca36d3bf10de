#pragma once

#include <cstdint>

namespace klt {

// Special addresses (everything from 42 up that is ever sent).
enum SpecialAddress : std::uint8_t {
    MacHighAddress = 50,
    MacLowAddress = 51,
    WakeAddress = 64,
    SecurityBitAddress = 65,
    StoreFactoryAddress = 66,
    ReloadFactoryAddress = 67,
    StoreEepromAddress = 68,
    IdentityAddress = 71,
    DacAddress = 72,
    Magnet1Address = 73,
    Magnet2Address = 74,
    ThresholdPeakAddress = 75,
    ThresholdPwmAddress = 76,
    InputVoltageAddress = 77,
    TemperatureAddress = 79,
};

} // namespace klt
