#pragma once

#include "link/Clock.h"
#include "link/Protocol.h"
#include "link/SerialCom.h"
#include "model/ImageTypes.h"

#include <array>
#include <cstdint>

namespace klt {

// The programmer-box protocol on top of the port, with the in-memory image of the sensor.
// Port number 0 is demo mode: no port is touched and the image stands in for the sensor.
class TAnalogCom : public TSerialCom {
public:
    explicit TAnalogCom(Clock& clock = systemClock(), SerialBackendFactory& factory = platformSerialFactory(),
                        PortDirectory& directory = PortDirectory::global());

    RegisterCell DeviceIdentity;
    ParameterImageCells ParameterImage{};

    bool DemoMode() const { return PortNumber() == 0; }

    bool SettleAndPurge();
    // The same settle for a caller that has already spent part of it on work of its own
    // since the last exchange (the sensor test draws its chart there): only the rest of the
    // 10 ms is waited, rounded up to whole milliseconds.
    bool SettleAndPurge(double alreadySpentMs);
    bool WaitAcknowledge();
    // For registers 0 to 41 callers put the new value into the image cell first and pass it.
    bool WriteRegister(std::uint8_t address, std::int32_t& value);
    bool ReadRegister(std::uint8_t address, RegisterCell& cell);
    bool WakeProgrammer();
    bool CheckLink();
    bool Reopen(std::uint8_t port);
    bool SetDacOutput(std::uint8_t channel, std::uint16_t code);

    bool ReadAll();
    bool WriteAll();
    void ClearImage();

    // True when the identity belongs to this sensor family.
    static bool IsFamilyIdentity(std::int32_t identity);

    Clock& LinkClock() { return clock_; }

private:
    // Demo mode: the image stands in for the sensor, and every exchange takes its usual time.
    bool ServeDemoWrite(std::uint8_t address, std::int32_t value);
    bool ServeDemoRead(std::uint8_t address, RegisterCell& cell);

    Clock& clock_;
};

} // namespace klt
