#pragma once

#include "link/AnalogCom.h"
#include "support/FakeSerial.h"

namespace klt::test {

// A TAnalogCom on a FakeSerial and a VirtualClock, with the port opened the way start-up
// opens it and the logs emptied, so that a test sees only its own traffic.
struct LinkRig {
    explicit LinkRig(FakeSerial::Behaviour behaviour = FakeSerial::Behaviour::Sensor) {
        fake.setBehaviour(behaviour);
        opened = com.OpenDevice(FakeSerial::kDevice, proto::kBaud, proto::kTimeoutMs);
        fake.clearLogs();
        clock.clearEvents();
    }

    VirtualClock clock;
    FakeSerial fake{clock};
    PortDirectory ports;
    TAnalogCom com{clock, fake, ports};
    bool opened = false;
};

} // namespace klt::test
