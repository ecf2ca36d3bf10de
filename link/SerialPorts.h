#pragma once

#include <string>
#include <vector>

namespace klt {

// The serial devices worth probing for the port list, USB adapters first because that is
// what the programmer box usually hangs on, then on-board UARTs; each kind in natural order
// (ttyS2 before ttyS10). Empty on Windows, where ports are the COM numbers.
std::vector<std::string> candidateSerialDevices();

// The same, looking in the given folder instead of /dev.
std::vector<std::string> candidateSerialDevicesIn(const std::string& folder);

} // namespace klt
