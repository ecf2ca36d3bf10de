#include "settings/UserSettings.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace klt::settings {

namespace {

// Where the defaults live for a run that may not touch its settings file; gone with the run.
QString StandInFile() {
    static QTemporaryDir folder;
    return folder.filePath(QStringLiteral("settings.ini"));
}

} // namespace

std::unique_ptr<QSettings> OpenNative() {
    return std::make_unique<QSettings>(QString::fromUtf8(kOrganisation), QString::fromUtf8(kApplication));
}

QString NativeFile() {
#ifdef _WIN32
    return {};
#else
    // Where QSettings keeps an organisation's application settings for the user.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           QString::fromUtf8(kOrganisation) + QLatin1Char('/') + QString::fromUtf8(kApplication) +
           QStringLiteral(".conf");
#endif
}

QString Refused(const QString& file) {
    if (file.isEmpty())
        return {};
    const QFileInfo info(file);
    return info.exists() && !info.isFile() ? info.filePath() : QString();
}

std::unique_ptr<QSettings> OpenGuarded(const std::function<std::unique_ptr<QSettings>()>& open,
                                       const QString& file) {
    if (!open || !Refused(file).isEmpty())
        return std::make_unique<QSettings>(StandInFile(), QSettings::IniFormat);
    return open();
}

std::unique_ptr<QSettings> OpenUserSettings() {
    return OpenGuarded(OpenNative, NativeFile());
}

QString HistoryDatabase(const QSettings& settings) {
    return settings.value(QStringLiteral("HistoryDatabase")).toString().trimmed();
}

bool WriteWhileTyping(const QSettings& settings) {
    // A registry DWORD arrives as a number, an ini value as text; anything unclear is the
    // safe default, since a half-typed value on a running machine can trip its controller.
    const QString value = settings.value(QLatin1String(kWriteWhileTypingKey)).toString().trimmed().toLower();
    return value == QLatin1String("true") || value == QLatin1String("1") || value == QLatin1String("yes") ||
           value == QLatin1String("on");
}

QStringList SerialDevices(const QSettings& settings) {
    // The ini format turns "a, b" into a list by itself; a registry string or a value with
    // semicolons arrives as one text. Both are split the same way.
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    QStringList devices;
    for (const QString& entry : settings.value(QStringLiteral("SerialDevices")).toStringList())
        for (const QString& part : entry.split(separators, Qt::SkipEmptyParts))
            if (const QString path = part.trimmed(); !path.isEmpty() && !devices.contains(path))
                devices << path;
    return devices;
}

} // namespace klt::settings
