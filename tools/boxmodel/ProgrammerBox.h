#pragma once

#include "tools/boxmodel/EmulatorTiming.h"
#include "tools/boxmodel/Faults.h"
#include "tools/boxmodel/FrameParser.h"
#include "tools/boxmodel/SensorModel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace klt::emu {

// Error codes the box puts into a rejection (the link does not interpret them).
enum NakCode : std::uint8_t {
    NakInjected = 0x01, // refused by a "nak" fault
    NakUnknownAddress = 0x02,
    NakWrongDirection = 0x03, // a read of a command, a write of a measurement
    NakLocked = 0x04,         // a write before the security bit was set
    NakBadArgument = 0x05,    // a command with the wrong code bytes, a DAC channel other than 1 or 2
};

// One answer and when it starts, counted from the arrival of the frame's last byte.
struct Reply {
    std::vector<std::uint8_t> bytes;
    double delayMs = 0.0;
};

struct BoxAnswer {
    std::vector<Reply> replies; // none: the box stays quiet
    std::string note;           // what the box made of the frame, for the traffic log
    bool persistentChanged = false;
};

// The programmer box with the sensor behind it. After power-up it listens only for the
// wake-up frame; once woken it answers reads at once but refuses every write except the
// wake-up and security-bit frames until the security bit is set (a box that let any program
// write registers would be one stray frame away from a wrong sensor setup).
class ProgrammerBox {
public:
    // ackDelayMs: how long after a write frame the box acknowledges or refuses it.
    explicit ProgrammerBox(SensorModel& sensor, double ackDelayMs = kWriteAckDelayMs)
        : sensor_(sensor), ackDelayMs_(ackDelayMs) {}

    BoxAnswer handle(const Frame& frame, double nowMs);

    // Asleep with the security bit cleared, as after power-up.
    void sleep() {
        awake_ = false;
        secure_ = false;
    }
    void wake() { awake_ = true; }
    // Awake with the security bit set, as a program leaves it once it has connected.
    void unlock() {
        awake_ = true;
        secure_ = true;
    }
    void setSilent(bool silent) { silent_ = silent; }
    // Without a sensor the box still takes the wake-up and the security bit, which are its
    // own, and lets every other frame go unanswered, as the sensor's bus stays quiet.
    void setSensorPresent(bool present) { sensorPresent_ = present; }
    bool sensorPresent() const { return sensorPresent_; }
    FaultSet& faults() { return faults_; }

    bool awake() const { return awake_; }
    bool secure() const { return secure_; }
    bool silent() const { return silent_; }

private:
    BoxAnswer handleWrite(const Frame& frame);
    BoxAnswer handleRead(const Frame& frame, double nowMs);
    BoxAnswer refuse(const Frame& frame, NakCode code, std::string why) const;

    // Notes a frame that repeats the one before it while that one's answer went astray.
    void noteRepeat(const Frame& frame, BoxAnswer& answer);

    SensorModel& sensor_;
    double ackDelayMs_;
    // The last frame's bytes, and whether its answer left the box whole.
    std::vector<std::uint8_t> lastFrame_;
    bool lastAnswerWhole_ = true;
    FaultSet faults_;
    bool awake_ = false;
    bool secure_ = false;
    bool silent_ = false;
    bool sensorPresent_ = true;
};

} // namespace klt::emu
