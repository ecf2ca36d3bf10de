#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace klt {

class TSerialCom;

// The serial devices worth probing for the port list, USB adapters first because that is
// what the programmer box usually hangs on, then on-board UARTs; each kind in natural order
// (ttyS2 before ttyS10). Empty on Windows, where ports are the COM numbers.
std::vector<std::string> candidateSerialDevices();

// The same, looking in the given folder instead of /dev.
std::vector<std::string> candidateSerialDevicesIn(const std::string& folder);

// One entry of the port choice.
struct PortChoice {
    std::string text;   // as the list shows it: "Demo", "COM 3", "/dev/ttyUSB0"
    std::string device; // the path to open it by; empty for "Demo" and for COM numbers
};

inline constexpr std::string_view kDemoPortText = "Demo";

// The ports a user can choose from right now: "Demo" first, then every port that opens at
// this moment, so that one another program holds is left out (choosing it could only fail).
// Windows probes COM 1 to 255; elsewhere each of the candidate paths is probed, in the given
// order, blanks around a path and repeats dropped. The probe port never stays open.
std::vector<PortChoice> AvailablePorts(TSerialCom& probe, const std::vector<std::string>& candidates);

} // namespace klt
