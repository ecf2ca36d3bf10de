#pragma once

#include "model/ImageTypes.h"
#include "model/SpecialAddresses.h"

#include <cstdint>

// Frame bytes, special addresses and every pause, time-out and retry count of the
// programmer-box protocol. Tests use these names too.
namespace klt::proto {

inline constexpr std::uint8_t W = 0x57;
inline constexpr std::uint8_t R = 0x52;
inline constexpr std::uint8_t CR = 0x0D;
inline constexpr std::uint8_t ACK = 0x06;
inline constexpr std::uint8_t NAK = 0x15;

inline constexpr std::uint32_t kBaud = 4800;
inline constexpr std::uint32_t kQueueSize = 2000;
inline constexpr std::int32_t kTimeoutMs = 100;
inline constexpr std::int32_t kStoreTimeoutMs = 1150;
inline constexpr std::int32_t kWakeTimeoutMs = 40;
inline constexpr std::uint32_t kSettleMs = 10;
inline constexpr std::uint32_t kAfterReadPauseMs = 20;
// Quiet time after a write's answer before the next frame may leave, as after a read's reply.
inline constexpr std::uint32_t kAfterAnswerGapMs = 20;
inline constexpr std::uint32_t kBulkReadPauseMs = 20;
inline constexpr std::uint32_t kDemoExchangeMs = 50;
inline constexpr std::uint32_t kRtsPulseMs = 100;
inline constexpr int kWakeAttempts = 30;

inline constexpr int kRegisterCount = klt::kRegisterCount;
inline constexpr int kImageCells = klt::kImageCells;

// The sensor family: identities whose quotient by 1000 is this.
inline constexpr std::int32_t kFamily = 625131;

// The special addresses belong to the sensor's map; the protocol knows them by the same names.
using klt::SpecialAddress;
using enum klt::SpecialAddress;

// The wake-up frame's value bytes, from the frame as it goes on the wire: 57 40 50 52 4F 47 0D.
// These are the bytes, not the letters of the four-letter name the wake-up value goes by; the
// box wakes only to what arrives on the line.
inline constexpr std::int32_t kWakeValue = 0x50524F47;
// The command frames' value: the four ASCII bytes "QZX!", most significant first.
inline constexpr std::int32_t kCommandValue = 0x515A5821;

} // namespace klt::proto
