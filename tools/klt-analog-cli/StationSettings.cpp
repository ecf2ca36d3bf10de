/*
 * Turns the user settings' serial device paths into byte strings in Qt's local file-name encoding,
 * in the settings' order.
 */
#include "StationSettings.h"

#include "settings/UserSettings.h"

#include <QFile>

namespace klt::cli {

std::vector<std::string> SettingsSerialDevices() {
    std::vector<std::string> devices;
    for (const QString& path : settings::SerialDevices(*settings::OpenUserSettings()))
        devices.push_back(QFile::encodeName(path).toStdString());
    return devices;
}

} // namespace klt::cli
