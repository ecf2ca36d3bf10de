#pragma once

#include "link/Clock.h"
#include "link/Protocol.h"
#include "link/SerialCom.h"
#include "model/ImageTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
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

    // Told after each register of a full read ('R') or write ('W'): how many of how many are
    // done. Returning false stops the transfer there, which then fails as a broken one does;
    // the exchanges themselves keep their timing.
    using TransferObserver = std::function<bool(char kind, int done, int total)>;
    void SetTransferObserver(TransferObserver observer) { transferObserver_ = std::move(observer); }

    // Told right before the first frame of a write that changes the sensor goes out (a second
    // try of the same write is not told again), in demo mode too. Every write changes it but
    // the wake-up and the security bit, which only open the box for the others.
    using ChangeObserver = std::function<void(std::uint8_t address)>;
    void SetChangeObserver(ChangeObserver observer) { changeObserver_ = std::move(observer); }
    static bool ChangesSensor(std::uint8_t address);

    // True when the identity belongs to this sensor family.
    static bool IsFamilyIdentity(std::int32_t identity);

    // A register read or write whose answer was lost on the way (nothing, too little or
    // something else than an answer within its window) is sent once more. Each such second
    // try is counted and reported here, so that a log or a verbose command line can show it.
    struct Retry {
        char kind; // 'R' or 'W'
        std::uint8_t address;
        bool answered; // the second try got its answer (acceptance or value)
    };
    using RetryObserver = std::function<void(const Retry&)>;
    void SetRetryObserver(RetryObserver observer) { retryObserver_ = std::move(observer); }
    std::uint64_t Retries() const { return retries_; }

    // Whether a frame to this address may go out twice: reading anything is harmless, and
    // so is writing the same value into a register again. Commands (wake-up, security bit,
    // the stores, the factory copy, the DAC) act on every frame and are never repeated.
    static bool IsRepeatableWrite(std::uint8_t address);

    Clock& LinkClock() { return clock_; }

    // What became of a frame's answer. Refused means a whole rejection came: that is the
    // sensor's word and is never asked again. Lost covers nothing, too little, something
    // garbled, and a port that failed while listening (PortFailed tells that one apart).
    enum class Outcome { Answered, Refused, Lost };
    // How the last WriteRegister and ReadRegister ended, so that a caller can tell a sensor
    // that refused from an answer that went astray: after a lost answer the frame may well
    // have taken effect. A write whose first answer was lost counts as lost even when its
    // second try was refused, since the first may have been taken.
    Outcome LastWriteOutcome() const { return lastWriteOutcome_; }
    Outcome LastReadOutcome() const { return lastReadOutcome_; }

private:
    // How long a write's answer is listened for: until a complete answer came, or (the DAC
    // command's two answers) always to the end of the time-out.
    enum class AckListen { UntilAnswered, WholeTimeout };
    struct Heard {
        Outcome outcome = Outcome::Lost;
        // When the listening window ended, on the link's clock; the DAC command's second
        // answer is listened for from there.
        double listenEndMs = 0;
        bool completeAnswer = false; // the gap after an answer was kept
    };
    // Sends the write frame and collects its answer.
    Heard SendWriteFrame(std::uint8_t address, std::int32_t value, AckListen listen);
    // frameLeftMs: when the frame's last byte left (or the previous window ended), on the
    // link's clock.
    Heard CollectAcknowledge(AckListen listen, double frameLeftMs);
    // One read frame and its reply; the cell is touched only by ReadRegister.
    Outcome ReadOnce(std::uint8_t address, std::int32_t& value);
    // The port itself failed (unplugged, closed): a second try could not help.
    bool PortFailed() const { return !IsOpen() || LastReadCallFailed(); }
    void NoteRetry(char kind, std::uint8_t address, bool answered);
    // When a frame handed over and drained at these times left the port.
    double FrameLeftMs(double handedOverMs, double drainedMs, std::size_t bytes);

    // Demo mode: the image stands in for the sensor, and every exchange takes its usual time.
    bool ServeDemoWrite(std::uint8_t address, std::int32_t value);
    bool ServeDemoRead(std::uint8_t address, RegisterCell& cell);
    // A demo link starts with a sensor as a new one leaves the factory, not an empty one.
    void LoadFactorySensor();
    // What the demo sensor answers at a special address; nothing where it has no value.
    std::optional<std::int32_t> DemoSpecial(std::uint8_t address) const;

    Clock& clock_;
    // The quickest drain of a frame seen on this device: whether it keeps the line's pace.
    std::string drainedDevice_;
    double quickestDrainMs_ = 0;
    std::uint64_t retries_ = 0;
    double lastWriteListenEndMs_ = 0;
    Outcome lastWriteOutcome_ = Outcome::Lost;
    Outcome lastReadOutcome_ = Outcome::Lost;
    RetryObserver retryObserver_;
    TransferObserver transferObserver_;
    ChangeObserver changeObserver_;

    bool TransferGoesOn(char kind, int done, int total) const {
        return !transferObserver_ || transferObserver_(kind, done, total);
    }
};

} // namespace klt
