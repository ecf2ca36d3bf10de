#pragma once

#include <QString>
#include <QStringList>

namespace klt::test {

// The frames of the link's bulk exchanges, in the words the tests compare: "R 25" for a read
// of address 25, "W 64" for a write to 64, as the fake port's frame list and the emulator's
// log give them.
QStringList readAllFrames();  // the 42 registers, then the identity and the six extras
QStringList writeAllFrames(); // the 42 registers, in order
// What tells the sensor from another with the same factory number, read before changes go
// back into it: the number, the DAC calibration, the MAC address.
QStringList identityFrames();
// A box that stays silent: every wake-up attempt.
QStringList wakeFrames();

} // namespace klt::test
