/*
 * Maps the sensor's identity registers (factory number, four DAC calibration registers, two MAC
 * halves) onto a SensorIdentity and back. It builds an identity from an image or from the sensor
 * over the link, compares two identities as hardware, and words their difference for a message.
 * ReadSensorIdentity fills the identity through With, one answered read at a time. DacIndex places
 * a DAC address in the dac array in the order of kDacAddresses, which is also the order of
 * kDacNames.
 */
#include "connection/SensorIdentity.h"

#include "link/AnalogCom.h"
#include "link/Protocol.h"

namespace klt {
namespace {

constexpr std::uint8_t kFactoryNumberAddress = 25;
constexpr std::array<std::uint8_t, 4> kDacAddresses{6, 7, 18, 19};
constexpr std::array<const char*, 4> kDacNames{"DAC 1 minimum", "DAC 1 maximum", "DAC 2 minimum",
                                               "DAC 2 maximum"};

// Gives the position of a DAC address in kDacAddresses, and so in dac and kDacNames; for example
// 18 gives 2. Any other address gives -1, which the callers take as "not a DAC register".
int DacIndex(std::uint8_t address) {
    for (std::size_t i = 0; i < kDacAddresses.size(); ++i)
        if (kDacAddresses[i] == address)
            return static_cast<int>(i);
    return -1;
}

// A MAC half that is not known is shown as the word "unknown" instead of a number.
std::string Shown(const std::optional<std::int32_t>& value) {
    return value ? std::to_string(*value) : std::string("unknown");
}

} // namespace

std::optional<std::int32_t> SensorIdentity::ValueOf(std::uint8_t address) const {
    if (address == kFactoryNumberAddress)
        return factoryNumber;
    if (const int dacIndex = DacIndex(address); dacIndex >= 0)
        return dac[static_cast<std::size_t>(dacIndex)];
    if (address == proto::MacHighAddress)
        return macHigh;
    if (address == proto::MacLowAddress)
        return macLow;
    return std::nullopt;
}

// Works on a copy, so the identity it is called on stays as it was; an address outside the
// identity returns the copy unchanged.
SensorIdentity SensorIdentity::With(std::uint8_t address, std::int32_t value) const {
    SensorIdentity changed = *this;
    if (address == kFactoryNumberAddress)
        changed.factoryNumber = value;
    else if (const int dacIndex = DacIndex(address); dacIndex >= 0)
        changed.dac[static_cast<std::size_t>(dacIndex)] = value;
    else if (address == proto::MacHighAddress)
        changed.macHigh = value;
    else if (address == proto::MacLowAddress)
        changed.macLow = value;
    return changed;
}

// Only the five kRegisters have to be valid. A MAC cell that is not valid leaves its half nullopt
// instead of failing the whole identity.
std::optional<SensorIdentity> IdentityOfImage(const ParameterImageCells& cells) {
    for (const std::uint8_t reg : SensorIdentity::kRegisters)
        if (!cells[reg].valid)
            return std::nullopt;
    SensorIdentity identity;
    identity.factoryNumber = cells[kFactoryNumberAddress].value;
    for (std::size_t i = 0; i < kDacAddresses.size(); ++i)
        identity.dac[i] = cells[kDacAddresses[i]].value;
    if (cells[MacHighCell].valid)
        identity.macHigh = cells[MacHighCell].value;
    if (cells[MacLowCell].valid)
        identity.macLow = cells[MacLowCell].value;
    return identity;
}

bool SameHardware(const SensorIdentity& known, const SensorIdentity& seen) {
    // A half unknown on either side agrees with anything. A known identity without MAC against a
    // seen macHigh of 7 still counts as the same hardware, while 7 against 8 does not.
    const auto agree = [](const std::optional<std::int32_t>& a, const std::optional<std::int32_t>& b) {
        return !a || !b || *a == *b;
    };
    return known.dac == seen.dac && agree(known.macHigh, seen.macHigh) && agree(known.macLow, seen.macLow);
}

std::optional<SensorIdentity> ReadSensorIdentity(TAnalogCom& com, std::uint8_t* unanswered) {
    const auto fail = [&](std::uint8_t address) -> std::optional<SensorIdentity> {
        if (unanswered)
            *unanswered = address;
        return std::nullopt;
    };
    SensorIdentity identity;
    // The five identity registers must all answer; the first one that does not ends the reading
    // and reports its address.
    for (const std::uint8_t address : SensorIdentity::kRegisters) {
        RegisterCell cell;
        if (!com.ReadRegister(address, cell))
            return fail(address);
        identity = identity.With(address, cell.value);
    }
    // LastReadOutcome is asked right after the failed ReadRegister, so it tells how that very read
    // ended. Refused keeps the half nullopt and goes on, while any other ending fails the reading.
    for (const std::uint8_t address : {proto::MacHighAddress, proto::MacLowAddress}) {
        RegisterCell cell;
        if (com.ReadRegister(address, cell))
            identity = identity.With(address, cell.value);
        else if (com.LastReadOutcome() != TAnalogCom::Outcome::Refused)
            return fail(address);
    }
    return identity;
}

// Compares in a fixed order (factory number, the DACs, MAC high, MAC low) and joins the differing
// ones with ", ". A MAC half going from unknown to 7 reads "MAC address high part unknown -> 7".
std::string IdentityDifference(const SensorIdentity& before, const SensorIdentity& after) {
    std::string text;
    const auto add = [&text](const std::string& what, const std::optional<std::int32_t>& was,
                             const std::optional<std::int32_t>& now) {
        if (was == now)
            return;
        if (!text.empty())
            text += ", ";
        text += what + " " + Shown(was) + " -> " + Shown(now);
    };
    add("factory number", before.factoryNumber, after.factoryNumber);
    for (std::size_t i = 0; i < kDacAddresses.size(); ++i)
        add(std::string(kDacNames[i]) + " (register " + std::to_string(kDacAddresses[i]) + ")", before.dac[i],
            after.dac[i]);
    add("MAC address high part", before.macHigh, after.macHigh);
    add("MAC address low part", before.macLow, after.macLow);
    return text;
}

} // namespace klt
