#pragma once

#include "link/Clock.h"
#include "link/SerialBackend.h"
#include "tools/boxmodel/ProgrammerBox.h"
#include "tools/boxmodel/SensorModel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace klt::test {

// FakeSerial: a scripted programmer box on a fake serial device, for tests.
//
// It is a SerialBackendFactory: hand it to TSerialCom / TAnalogCom (or AppServices) instead
// of the platform's factory. It answers to one device name, kDevice, and serves one open
// handle at a time (exclusive, like a real port). All its time is spent on the VirtualClock
// it was given, so nothing in a test really waits.
//
//     klt::VirtualClock clock;
//     klt::test::FakeSerial fake(clock);                 // a sensor behind an unlocked box
//     klt::PortDirectory ports;
//     klt::TAnalogCom com(clock, fake, ports);
//     com.OpenDevice(klt::test::FakeSerial::kDevice, klt::proto::kBaud, klt::proto::kTimeoutMs);
//     fake.sensor().setWorkingRegister(26, 1234);
//     com.ReadAll();                                      // true, cell 26 holds 1234
//
// support/LinkRig.h packs exactly this for link tests. A GUI test puts the fake into
// AppServices (serialFactory, clock) and offers kDevice through candidateDevices.
//
// How a frame is answered. Each write call of the link is one frame; it is logged, marked on
// the clock ("W 26", "R 71", "? 4 bytes") and then answered by the first of these that applies:
//   1. queueReply(reply): a FIFO of replies for the next frames, whatever they are;
//   2. replyToRead(address, reply) / replyToWrite(address, reply): FIFO per address and
//      direction, used up one per matching frame;
//   3. setRule(address, rule): a standing answer for every frame to that address
//      (Rule::Ack answers "06 0D" even to a read, Rule::Nak a rejection, Rule::Silent nothing);
//   4. the behaviour: Behaviour::Silent answers nothing; Behaviour::Sensor (the default)
//      hands the bytes to the emulator's own box model (tools/boxmodel), which answers as
//      sensor-emulator does: same frame recognition, same replies and refusals, same delays.
//      The box starts awake with its security bit set, as the link leaves it after
//      connecting; box().sleep() puts it back to power-up. sensor() is the emulator's sensor
//      model, set up as a 1000 mm sensor leaving the factory; its magnets sweep along the rod
//      on the virtual clock unless a test pins them (sensor().pinMeasurement).
// Bytes of one write call that hold no complete frame are never answered.
//
// Time. A scripted reply arrives kReplyLatencyMs after the frame has left (a later Reply chunk
// at its own delay), which is after the link's 10 ms settle, as with the real box; the box
// model uses the emulator's delays. A read takes the
// bytes that have arrived or arrive before its time-out ends; if it gets fewer than asked the
// clock moves to the end of the time-out, otherwise to the arrival of the last byte taken.
// A purge drops the bytes that have arrived by now, not those still on their way. A look at
// what has arrived (readArrived) takes the bytes that have arrived by now and leaves the
// clock where it is.
// setWireTime(true) adds 10 bit times per byte at the configured baud rate to frames and
// replies; it is off by default so that timelines hold only the link's own pauses.
//
// Failures. unplug() makes the open handle fail every call (reads fail in the read call
// itself) and makes opening fail; plugIn() lets the device open again, while a handle from
// before the unplug stays dead. failNextReads(n, errors) fails the next n read calls and has
// the driver report the given framing/parity errors when asked.
//
// Logs, all with virtual timestamps: frames(), readCalls(), timeoutSettings(), rtsChanges(),
// purgeCount(), openCount(), closeCount(). clearLogs() empties them. The fake also marks on
// the clock what it sees, so FakeSerial::timeline(clock) gives the link's pauses, priority
// steps and port events as one sequence.
class FakeSerial final : public SerialBackendFactory {
public:
    using Bytes = std::vector<std::uint8_t>;

    static inline const std::string kDevice = "/dev/ttyFAKE0";
    static constexpr double kReplyLatencyMs = emu::kWriteAckDelayMs;

    struct Frame {
        double atMs = 0; // when its last byte had left
        Bytes bytes;
        bool isWrite() const;
        bool isRead() const;
        std::uint8_t address() const; // second byte; 0 for a frame shorter than that
        std::int32_t value() const;   // the value of a write frame, 0 otherwise
    };

    // What the box sends back: runs of bytes, each arriving delayMs after the frame left.
    struct Reply {
        struct Chunk {
            double delayMs;
            Bytes bytes;
        };
        std::vector<Chunk> chunks;

        static Reply none();
        static Reply ack(double delayMs = kReplyLatencyMs);                           // 06 0D
        static Reply nak(std::uint8_t code = 0x01, double delayMs = kReplyLatencyMs); // 15 code 0D
        // 06, the value most significant byte first, then the closing byte.
        static Reply value(std::int32_t value, std::uint8_t closing = 0x0D, double delayMs = kReplyLatencyMs);
        static Reply raw(Bytes bytes, double delayMs = kReplyLatencyMs);
        // Adds a later run of bytes to this reply.
        Reply then(double delayMs, Bytes bytes) const;
    };

    enum class Behaviour { Silent, Sensor };
    enum class Rule { Ack, Nak, Silent };

    struct ReadCall {
        double atMs; // when the read began
        std::size_t asked;
        std::size_t got;
        std::uint32_t timeoutMs; // in effect for this read
        bool failed;             // the read call itself failed
    };
    struct TimeoutSetting {
        double atMs;
        std::uint32_t ms;
    };
    struct RtsChange {
        double atMs;
        bool raised;
    };

    explicit FakeSerial(VirtualClock& clock, Behaviour behaviour = Behaviour::Sensor);
    ~FakeSerial() override;
    FakeSerial(const FakeSerial&) = delete;
    FakeSerial& operator=(const FakeSerial&) = delete;

    std::unique_ptr<SerialBackend> open(const std::string& device) override;

    // --- scripting
    // A silent box is the box model's own silence: it keeps its state and answers nothing.
    void setBehaviour(Behaviour behaviour) { box_.setSilent(behaviour == Behaviour::Silent); }
    emu::SensorModel& sensor() { return sensor_; }
    emu::ProgrammerBox& box() { return box_; }
    void queueReply(Reply reply);
    void replyToRead(std::uint8_t address, Reply reply);
    void replyToWrite(std::uint8_t address, Reply reply);
    void setRule(std::uint8_t address, Rule rule);
    void clearRule(std::uint8_t address);
    // Bytes that show up on the line without being asked for, delayMs from now.
    void injectBytes(Bytes bytes, double delayMs = 0);
    void setWireTime(bool on) { wireTime_ = on; }
    // The program gets the processor back only this long after the next drain has ended, as
    // on a loaded machine: the frame is long gone when it next reads the clock.
    void holdOffAfterNextDrain(double ms) { holdOffAfterDrainMs_ = ms; }

    // --- failures
    void unplug();
    void plugIn();
    void failNextReads(int count, LineErrors errors = {});
    // Another program holds the port: opening fails while this is set.
    void setBusy(bool busy) { busy_ = busy; }

    // --- what happened
    const std::vector<Frame>& frames() const { return frames_; }
    std::vector<std::uint8_t> frameAddresses() const;
    // The value of every write frame to this address, oldest first (the DAC commands, say).
    std::vector<std::int32_t> writtenValues(std::uint8_t address) const;
    const std::vector<ReadCall>& readCalls() const { return readCalls_; }
    const std::vector<TimeoutSetting>& timeoutSettings() const { return timeoutSettings_; }
    const std::vector<RtsChange>& rtsChanges() const { return rtsChanges_; }
    int purgeCount() const { return purges_; }
    int openCount() const { return opens_; }
    int closeCount() const { return closes_; }
    bool isOpen() const { return openHandle_ != nullptr; }
    std::uint32_t currentTimeoutMs() const { return timeoutMs_; }
    std::uint32_t baud() const { return baud_; }
    // Bytes that arrived or are on their way and were not read or purged yet.
    std::size_t pendingBytes() const { return rx_.size(); }
    void clearLogs();

    // The clock's events as short words, oldest first, for comparing whole timelines:
    // "busy 10", "sleep 20", "raise", "normal", and the marks as they are ("R 5", "purge",
    // "timeouts 100", "rts on", "open", ...).
    static std::vector<std::string> timeline(const VirtualClock& clock);

private:
    class Handle;
    friend class Handle;
    struct Arrival {
        double atMs;
        std::uint8_t byte;
    };

    // The calls of a handle; the handle checks first that it is still alive.
    bool handleAlive(const Handle& handle) const;
    bool doRead(bool alive, std::uint8_t* buffer, std::size_t count, std::size_t& received);
    bool doReadArrived(std::uint8_t* buffer, std::size_t count, std::size_t& received);
    bool doWrite(const std::uint8_t* buffer, std::size_t count, std::size_t& written);
    void doDrain();
    void doPurge();
    void handleClosed(const Handle& handle);

    Reply answer(const Frame& frame);
    Reply modelAnswer(const Frame& frame);
    void schedule(const Reply& reply, double frameEndMs);
    double byteTimeMs() const;
    void moveClockTo(double atMs);

    VirtualClock& clock_;
    emu::SensorModel sensor_;
    emu::ProgrammerBox box_{sensor_};

    std::deque<Reply> replyQueue_;
    std::map<std::uint8_t, std::deque<Reply>> readReplies_;
    std::map<std::uint8_t, std::deque<Reply>> writeReplies_;
    std::map<std::uint8_t, Rule> rules_;
    std::deque<Arrival> rx_; // ordered by arrival time

    bool wireTime_ = false;
    double holdOffAfterDrainMs_ = 0;
    bool present_ = true;
    bool busy_ = false;
    int generation_ = 0; // bumped by unplug(); older handles stay dead
    int failingReads_ = 0;
    LineErrors failErrors_;
    LineErrors pendingErrors_;
    Handle* openHandle_ = nullptr; // the one live handle, if any
    std::vector<Handle*> handles_; // every handle not yet destroyed, dead ones too
    double txBusyUntil_ = 0;
    std::uint32_t timeoutMs_ = 0;
    std::uint32_t baud_ = 0;

    std::vector<Frame> frames_;
    std::vector<ReadCall> readCalls_;
    std::vector<TimeoutSetting> timeoutSettings_;
    std::vector<RtsChange> rtsChanges_;
    int purges_ = 0;
    int opens_ = 0;
    int closes_ = 0;
};

} // namespace klt::test
