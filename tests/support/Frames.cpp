/*
 * Builds the expected frame lists as "R n" and "W n" words from the protocol's constants, in the
 * order the link sends them, so that tests compare whole exchanges.
 */
#include "support/Frames.h"

#include "link/Protocol.h"

namespace klt::test {

QStringList readAllFrames() {
    QStringList out;
    for (int reg = 0; reg < proto::kRegisterCount; ++reg)
        out << QStringLiteral("R %1").arg(reg);
    // The identity address and six extras follow the registers, in this fixed order.
    for (int address :
         {proto::IdentityAddress, proto::ThresholdPeakAddress, proto::ThresholdPwmAddress,
          proto::InputVoltageAddress, proto::TemperatureAddress, proto::MacHighAddress, proto::MacLowAddress})
        out << QStringLiteral("R %1").arg(address);
    return out;
}

QStringList writeAllFrames() {
    QStringList out;
    for (int reg = 0; reg < proto::kRegisterCount; ++reg)
        out << QStringLiteral("W %1").arg(reg);
    return out;
}

QStringList identityFrames() {
    return {"R 25", "R 6", "R 7", "R 18", "R 19", "R 50", "R 51"};
}

QStringList wakeFrames() {
    QStringList out;
    // One write to the wake address per attempt, kWakeAttempts in all.
    for (int i = 0; i < proto::kWakeAttempts; ++i)
        out << QStringLiteral("W %1").arg(proto::WakeAddress);
    return out;
}

} // namespace klt::test
