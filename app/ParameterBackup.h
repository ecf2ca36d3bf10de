#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace klt {

// Where the sensor's parameters are kept before a file replaces them, one file per download:
// <the user's data folder>/VQM/Analog Programmer/Backups (on Linux
// ~/.local/share/VQM/Analog Programmer/Backups, on Windows
// %LOCALAPPDATA%\VQM\Analog Programmer\Backups).
QString BackupFolder();

// A name in the folder that says whose parameters and when, and that no earlier backup has:
// "sensor-23110457_2024-05-17_14-03-59.vqm", with "-2", "-3" ... for more in the same second.
QString BackupFilePath(const QString& folder, std::int32_t factoryNumber, const QDateTime& when);

} // namespace klt
