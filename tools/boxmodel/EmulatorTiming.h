#pragma once

#include "link/Protocol.h"

#include <cstddef>
#include <initializer_list>

// How long the emulated programmer box takes for everything it does. The link benchmark
// computes its floor from these same numbers, so the two can never drift apart.
namespace klt::emu {

// One byte on the wire at 4800 baud: start bit, eight data bits, stop bit.
inline constexpr double kBitsPerByte = 10.0;
inline constexpr double kByteMs = kBitsPerByte * 1000.0 / proto::kBaud;

// Delays count from the moment the last byte of the frame has arrived. The link throws away
// whatever comes in the first 10 ms after a frame, so an acknowledgement must come later
// than that even when wire time is switched off (--ack-delay can make it come sooner).
inline constexpr double kWriteAckDelayMs = 15.0;
inline constexpr double kReadReplyDelayMs = 3.0;
// Writing the EEPROM or the factory copy keeps the sensor busy like real EEPROM cells do.
inline constexpr double kEepromStoreMs = 300.0;
inline constexpr double kFactoryStoreMs = 450.0;
inline constexpr double kFactoryReloadMs = 250.0;
// The DAC command's second acknowledgement: the link listens for the first one to the end
// of its time-out, settles, and only then listens again.
inline constexpr double kDacSecondAckMs = 160.0;
// A frame whose bytes stop coming for this long is abandoned, so that a cut frame cannot
// swallow the start of the next one.
inline constexpr double kFrameGapMs = 50.0;

inline constexpr std::size_t kWriteFrameBytes = 7;
inline constexpr std::size_t kReadFrameBytes = 3;
inline constexpr std::size_t kAckBytes = 2;
inline constexpr std::size_t kReadReplyBytes = 6;

constexpr double wireMs(std::size_t bytes, bool wireDelay) {
    return wireDelay ? bytes * kByteMs : 0.0;
}

// When the last byte of a write's acknowledgement reaches the client, counted from the
// moment the client handed over the frame.
constexpr double ackCompleteMs(double delayMs, bool wireDelay) {
    return wireMs(kWriteFrameBytes, wireDelay) + delayMs + wireMs(kAckBytes, wireDelay);
}
constexpr double ackStartMs(double delayMs, bool wireDelay) {
    return wireMs(kWriteFrameBytes, wireDelay) + delayMs;
}

// The link hears an acknowledgement only between the end of its settle and the end of its
// read time-out. Every answer must land in that window, with and without wire time.
constexpr bool landsInWindow(double delayMs, double windowStartMs, double windowEndMs) {
    for (bool wire : {false, true})
        if (ackStartMs(delayMs, wire) <= windowStartMs || ackCompleteMs(delayMs, wire) >= windowEndMs)
            return false;
    return true;
}

static_assert(landsInWindow(kWriteAckDelayMs, proto::kSettleMs, proto::kSettleMs + proto::kWakeTimeoutMs),
              "the wake-up acknowledgement must arrive within the link's 40 ms");
static_assert(landsInWindow(kWriteAckDelayMs, proto::kSettleMs, proto::kSettleMs + proto::kTimeoutMs));
static_assert(landsInWindow(kEepromStoreMs, proto::kSettleMs, proto::kSettleMs + proto::kStoreTimeoutMs));
static_assert(landsInWindow(kFactoryStoreMs, proto::kSettleMs, proto::kSettleMs + proto::kStoreTimeoutMs));
static_assert(landsInWindow(kFactoryReloadMs, proto::kSettleMs, proto::kSettleMs + proto::kStoreTimeoutMs));
// The second DAC acknowledgement waits for the first read to time out and the next settle.
static_assert(landsInWindow(kDacSecondAckMs, 2.0 * proto::kSettleMs + proto::kTimeoutMs,
                            2.0 * proto::kSettleMs + 2.0 * proto::kTimeoutMs));
static_assert(kReadFrameBytes * kByteMs + kReadReplyDelayMs + kReadReplyBytes * kByteMs < proto::kTimeoutMs,
              "a read reply must be complete before the link's read time-out");

} // namespace klt::emu
