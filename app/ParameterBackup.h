#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace klt {

// The backups' folder and names (files/Backups.h) as the window's dialogs and files take them.
QString BackupFolder();
QString BackupFilePath(const QString& folder, std::int32_t factoryNumber, const QDateTime& when);

} // namespace klt
