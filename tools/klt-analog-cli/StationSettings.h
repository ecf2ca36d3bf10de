#pragma once

#include <string>
#include <vector>

// What the tool takes from the station's settings, the ones the configurator keeps. Builds
// without Qt read none.
namespace klt::cli {

// The paths of the setting "SerialDevices", as the configurator's port list offers them.
std::vector<std::string> SettingsSerialDevices();

} // namespace klt::cli
