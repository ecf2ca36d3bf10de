#include "app/SettingsFile.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace klt {

namespace {

// Where the defaults live for a run that may not touch its settings file; gone with the run.
QString StandInFile() {
    static QTemporaryDir folder;
    return folder.filePath(QStringLiteral("settings.ini"));
}

} // namespace

QString AppServices::DefaultSettingsFile() {
#ifdef _WIN32
    return {};
#else
    // Where QSettings keeps an organisation's application settings for the user.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/VQM/Analog Programmer.conf");
#endif
}

QString RefusedSettingsFile(const AppServices& services) {
    const QString path = services.settingsFile ? services.settingsFile() : QString();
    if (path.isEmpty())
        return {};
    // A missing file is simply a first start.
    const QFileInfo file(path);
    return file.exists() && !file.isFile() ? file.filePath() : QString();
}

std::unique_ptr<QSettings> OpenSettings(const AppServices& services) {
    if (!services.openSettings || !RefusedSettingsFile(services).isEmpty())
        return std::make_unique<QSettings>(StandInFile(), QSettings::IniFormat);
    return services.openSettings();
}

} // namespace klt
