/*
 * Turns the backup folder and file path from files/Backups.h into Qt strings, handing the backup's
 * time over as whole seconds since the epoch.
 */
#include "app/ParameterBackup.h"

#include "files/Backups.h"

namespace klt {

QString BackupFolder() {
    // Generic form uses forward slashes; callers convert with QDir::toNativeSeparators before
    // showing a path.
    return QString::fromStdU16String(backup::Folder().generic_u16string());
}

QString BackupFilePath(const QString& folder, std::int32_t factoryNumber, const QDateTime& when) {
    const std::filesystem::path path = backup::FilePath(std::filesystem::path(folder.toStdU16String()),
                                                        factoryNumber, when.toSecsSinceEpoch());
    return QString::fromStdU16String(path.generic_u16string());
}

} // namespace klt
