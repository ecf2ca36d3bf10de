#pragma once

#include "link/Clock.h"
#include "link/Protocol.h"
#include "link/SerialCom.h"
#include "model/ImageTypes.h"

#include <array>
#include <cstdint>
#include <string>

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
    // How long a write's answer is listened for: until a complete answer came, or (the DAC
    // command's two answers) always to the end of the time-out.
    enum class AckListen { UntilAnswered, WholeTimeout };
    // Sends the write frame and collects its answer; true when it was accepted.
    bool SendWriteFrame(std::uint8_t address, std::int32_t value, AckListen listen);
    // frameLeftMs: when the frame's last byte left, on the link's clock.
    bool CollectAcknowledge(AckListen listen, double frameLeftMs);
    // When a frame handed over and drained at these times left the port.
    double FrameLeftMs(double handedOverMs, double drainedMs, std::size_t bytes);

    // Demo mode: the image stands in for the sensor, and every exchange takes its usual time.
    bool ServeDemoWrite(std::uint8_t address, std::int32_t value);
    bool ServeDemoRead(std::uint8_t address, RegisterCell& cell);

    Clock& clock_;
    // The quickest drain of a frame seen on this device: whether it keeps the line's pace.
    std::string drainedDevice_;
    double quickestDrainMs_ = 0;
};

} // namespace klt
