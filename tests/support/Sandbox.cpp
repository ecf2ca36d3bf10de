/*
 * Builds the AppServices a test window runs on from the Sandbox's own members, and reads or writes
 * single keys of its ini file. The path and device list are copied into the lambdas, so changing
 * devices afterwards leaves services already returned unchanged.
 */
#include "support/Sandbox.h"

#include <QSettings>

#include <memory>

namespace klt::test {

AppServices Sandbox::services() {
    AppServices s;
    s.clock = &clock;
    s.serialFactory = &fake;
    s.ports = &ports;
    const QString path = iniPath;
    s.openSettings = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
    s.settingsFile = [path] { return path; };
    const QStringList offered = devices;
    s.candidateDevices = [offered] { return offered; };
    s.showSplash = splash;
    // The virtual clock and the fake box belong to the test's thread.
    s.connectionOnOwnThread = false;
    return s;
}

// Each call opens its own QSettings, and its destructor writes the value to the file before
// returning.
void Sandbox::store(const QString& key, const QVariant& value) const {
    QSettings settings(iniPath, QSettings::IniFormat);
    settings.setValue(key, value);
}

QVariant Sandbox::stored(const QString& key) const {
    QSettings settings(iniPath, QSettings::IniFormat);
    return settings.value(key);
}

} // namespace klt::test
