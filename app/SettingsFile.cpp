/*
 * Both functions look up the settings file through the services and pass it to the settings
 * module's refusal check or guarded opener.
 */
#include "app/SettingsFile.h"

#include "settings/UserSettings.h"

namespace klt {

namespace {

QString SettingsFileOf(const AppServices& services) {
    // Without a settingsFile seam the name is empty.
    return services.settingsFile ? services.settingsFile() : QString();
}

} // namespace

QString RefusedSettingsFile(const AppServices& services) {
    return settings::Refused(SettingsFileOf(services));
}

std::unique_ptr<QSettings> OpenSettings(const AppServices& services) {
    return settings::OpenGuarded(services.openSettings, SettingsFileOf(services));
}

} // namespace klt
