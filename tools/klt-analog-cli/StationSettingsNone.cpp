// Builds without Qt cannot read the settings; there the ports are the COM numbers anyway.
#include "StationSettings.h"

namespace klt::cli {

std::vector<std::string> SettingsSerialDevices() {
    return {};
}

} // namespace klt::cli
