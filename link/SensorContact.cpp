#include "link/SensorContact.h"

#include "link/Protocol.h"
#include "model/RegisterMap.h"

namespace klt {

bool WakeAndUnlock(TAnalogCom& com, bool* boxAnswered) {
    // A box that stays asleep refuses the security bit too, so for the contact the wake-up's
    // own answer adds nothing; it only tells a silent port from a box without a sensor.
    const bool woke = com.WakeProgrammer();
    // In demo mode the image stands in for box and sensor alike.
    if (boxAnswered)
        *boxAnswered = woke || com.DemoMode();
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
