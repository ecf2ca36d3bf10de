#pragma once

#include "link/AnalogCom.h"

#include <cstdint>

// How the program gets the sensor behind the programmer box to talk, shared by the window's
// connection supervisor and the command-line tool so that both do it the same way.
namespace klt {

// The box needs a moment after answering one frame before it takes the next: between the
// wake-up and the security bit, and after a poll found the sensor.
inline constexpr std::uint32_t kContactPauseMs = 20;

// Wakes the box and sets the security bit. True when the box took the security bit; whether
// the sensor behind it woke shows in the next test. boxAnswered, where given, tells whether
// the box acknowledged the wake-up: anything on the port at all.
bool WakeAndUnlock(TAnalogCom& com, bool* boxAnswered = nullptr);

// The test a poll makes: the port still works (re-opened if it was lost), register 25 comes
// back into its image cell, and the box took the security bit the last time it was sent.
bool SensorAnswers(TAnalogCom& com, bool securityBitOk);

// The RTS pulse that tells the box its partner is going away; given before closing the port.
void TakeLeave(TAnalogCom& com);

} // namespace klt
