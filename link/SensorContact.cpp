#include "link/SensorContact.h"

#include "link/Protocol.h"
#include "model/RegisterMap.h"

namespace klt {

bool WakeAndUnlock(TAnalogCom& com) {
    // A box that stays asleep refuses the security bit too, so the wake-up's own answer adds
    // nothing.
    com.WakeProgrammer();
    com.LinkClock().sleep(kContactPauseMs);
    std::int32_t code = proto::kCommandValue;
    return com.WriteRegister(proto::SecurityBitAddress, code);
}

bool SensorAnswers(TAnalogCom& com, bool securityBitOk) {
    return com.CheckLink() && com.ReadRegister(FactoryNumberReg, com.ParameterImage[FactoryNumberReg]) &&
           securityBitOk;
}

void TakeLeave(TAnalogCom& com) {
    com.SetRts();
    com.LinkClock().sleep(proto::kRtsPulseMs);
    com.ClearRts();
}

} // namespace klt
