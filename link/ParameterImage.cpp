#include "link/AnalogCom.h"

#include "model/FactorySensor.h"
#include "model/RegisterMap.h"

#include <array>
#include <utility>

namespace klt {

namespace {

// The read-only and special values that follow a full read, in the order they are asked for.
constexpr std::array<std::pair<std::uint8_t, int>, 6> kExtraReads{{
    {proto::ThresholdPeakAddress, ThresholdPeakCell},
    {proto::ThresholdPwmAddress, ThresholdPwmCell},
    {proto::InputVoltageAddress, InputVoltageCell},
    {proto::TemperatureAddress, TemperatureCell},
    {proto::MacHighAddress, MacHighCell},
    {proto::MacLowAddress, MacLowCell},
}};

} // namespace

bool TAnalogCom::IsFamilyIdentity(std::int32_t identity) {
    // Truncating division: a negative identity gives a quotient of zero or below and fails.
    return identity / 1000 == proto::kFamily;
}

void TAnalogCom::ClearImage() {
    for (int index = 0; index < proto::kRegisterCount; ++index)
        ParameterImage[index] = RegisterCell{};
}

bool TAnalogCom::ReadAll() {
    DeviceIdentity.value = 0;
    // In demo mode the image is the sensor: clearing it first would read back nothing but
    // zeros and throw away every value written or loaded from a file.
    if (!DemoMode())
        ClearImage();

    for (int index = 0; index < proto::kRegisterCount; ++index) {
        // The pause before every read gives the box room between back-to-back exchanges.
        clock_.sleep(proto::kBulkReadPauseMs);
        if (!ReadRegister(static_cast<std::uint8_t>(index), ParameterImage[index]))
            return false;
        if (!TransferGoesOn('R', index + 1, proto::kRegisterCount))
            return false;
    }
    clock_.sleep(proto::kBulkReadPauseMs);
    if (!ReadRegister(proto::IdentityAddress, DeviceIdentity))
        return false;

    // Measurements and the MAC address are extras: a sensor that refuses one of them is
    // still usable, and the cell's flag tells the pages what became of each.
    for (const auto& [address, cell] : kExtraReads)
        ReadRegister(address, ParameterImage[cell]);

    if (DemoMode())
        return true;
    return IsFamilyIdentity(DeviceIdentity.value);
}

bool TAnalogCom::WriteAll() {
    for (int index = 0; index < proto::kRegisterCount; ++index) {
        if (!WriteRegister(static_cast<std::uint8_t>(index), ParameterImage[index].value))
            return false;
        if (!TransferGoesOn('W', index + 1, proto::kRegisterCount))
            return false;
    }
    return true;
}

bool TAnalogCom::ServeDemoWrite(std::uint8_t address, std::int32_t value) {
    clock_.sleep(proto::kDemoExchangeMs);
    // Commands and the MAC address have no register behind them here; they simply succeed.
    if (address < proto::kRegisterCount)
        ParameterImage[address] = RegisterCell{value, true};
    return true;
}

void TAnalogCom::LoadFactorySensor() {
    const RegisterValues registers = FactorySensorRegisters();
    for (int index = 0; index < proto::kRegisterCount; ++index)
        ParameterImage[index] = RegisterCell{registers[static_cast<std::size_t>(index)], true};
}

bool TAnalogCom::ServeDemoRead(std::uint8_t address, RegisterCell& cell) {
    clock_.sleep(proto::kDemoExchangeMs);
    if (address < proto::kRegisterCount) {
        cell.value = ParameterImage[address].value;
    } else if (const auto special = DemoSpecial(address)) {
        cell.value = *special;
    }
    // Any other address keeps what the destination held.
    cell.valid = true;
    return true;
}

std::optional<std::int32_t> TAnalogCom::DemoSpecial(std::uint8_t address) const {
    // The magnets rest where the emulator's start their sweep: the rod's middle and three
    // quarters along it, of the length the image holds now (the factory's if that is nonsense).
    const std::int32_t lengthMm = ParameterImage[LengthReg].value;
    const std::int64_t lengthUm =
        std::int64_t{lengthMm > 0 && lengthMm <= 100000 ? lengthMm : kFactorySensorLengthMm} * 1000;
    switch (address) {
    case proto::IdentityAddress:
        return kFactorySensorIdentity;
    case proto::MacHighAddress:
        return kFactorySensorMacHigh;
    case proto::MacLowAddress:
        return kFactorySensorMacLow;
    case proto::Magnet1Address:
        return static_cast<std::int32_t>(lengthUm / 2);
    case proto::Magnet2Address:
        return static_cast<std::int32_t>(lengthUm * 3 / 4);
    case proto::ThresholdPeakAddress:
        return kFactorySensorThresholdPeak;
    case proto::ThresholdPwmAddress:
        return kFactorySensorThresholdPwm;
    case proto::InputVoltageAddress:
        return kFactorySensorInputVoltage;
    case proto::TemperatureAddress:
        return kFactorySensorTemperature;
    default:
        return std::nullopt;
    }
}

} // namespace klt
