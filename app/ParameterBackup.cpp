#include "app/ParameterBackup.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace klt {

QString BackupFolder() {
    // The same names as the settings key, so a user finds both under one maker and program.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("VQM/Analog Programmer/Backups"));
}

QString BackupFilePath(const QString& folder, std::int32_t factoryNumber, const QDateTime& when) {
    const QString stem = QStringLiteral("sensor-%1_%2")
                             .arg(factoryNumber)
                             .arg(when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
    const QDir dir(folder);
    QString path = dir.filePath(stem + QStringLiteral(".vqm"));
    for (int count = 2; QFileInfo::exists(path); ++count)
        path = dir.filePath(QStringLiteral("%1-%2.vqm").arg(stem).arg(count));
    return path;
}

} // namespace klt
