#include "support/FakeSerial.h"

#include "link/Protocol.h"

namespace klt::test {

// The sensor behind the box, as far as the link's callers need one: registers that keep what
// is written, the special addresses, the commands and the DAC's double acknowledgement.
FakeSerial::Reply FakeSerial::modelAnswer(const Frame& frame) {
    const std::uint8_t address = frame.address();
    SensorModel& s = sensor_;
    if (frame.isRead()) {
        if (s.asleep)
            return Reply::none();
        if (address < proto::kRegisterCount)
            return Reply::value(s.registers[address]);
        if (auto it = s.byAddress.find(address); it != s.byAddress.end())
            return Reply::value(it->second);
        return Reply::nak();
    }

    const std::int32_t value = frame.value();
    if (address == proto::WakeAddress) {
        if (value != proto::kWakeValue)
            return Reply::nak();
        s.asleep = false;
        return Reply::ack();
    }
    if (s.asleep)
        return Reply::none();
    if (address < proto::kRegisterCount) {
        s.registers[address] = value;
        return Reply::ack();
    }
    const bool codeOk = value == proto::kCommandValue;
    switch (address) {
    case proto::MacHighAddress:
        s.byAddress[address] = value;
        return Reply::ack();
    case proto::SecurityBitAddress:
        if (!codeOk)
            return Reply::nak();
        s.securityBit = true;
        return Reply::ack();
    case proto::StoreFactoryAddress:
        if (!codeOk)
            return Reply::nak();
        s.factory = s.registers;
        return Reply::ack();
    case proto::ReloadFactoryAddress:
        if (!codeOk)
            return Reply::nak();
        s.registers = s.factory;
        return Reply::ack();
    case proto::StoreEepromAddress:
        s.eeprom = s.registers;
        return Reply::ack();
    case proto::DacAddress:
        s.dacCommands.push_back(value);
        return Reply::ack().then(kDacSecondAckMs, {proto::ACK, proto::CR});
    default:
        return Reply::nak();
    }
}

} // namespace klt::test
