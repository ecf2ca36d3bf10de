#pragma once

#include "model/ProgramNames.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The per-user settings of the station, shared by the configurator and the command-line tool:
// on Windows the registry key HKCU\Software\VQM\Analog Programmer, elsewhere the file
// <config folder>/VQM/Analog Programmer.conf. Both programs open and read them only through
// here, so that a value the README tells a station to set reaches both.
namespace klt::settings {

// The settings in the platform's own format. Opening reads the file.
std::unique_ptr<QSettings> OpenNative();

// The file behind OpenNative(), worked out without opening it; empty where the settings live
// in no file (the registry on Windows).
QString NativeFile();

// The file when it exists but is no regular file (a named pipe, a device, a folder), else
// empty. Reading a pipe would hold the program until someone writes into it, and a save would
// replace whatever it is; a missing file is simply a first start.
QString Refused(const QString& file);

// The settings opened with `open`, unless `file` is refused: then the defaults, kept for this
// run only, and the file is left alone.
std::unique_ptr<QSettings> OpenGuarded(const std::function<std::unique_ptr<QSettings>()>& open,
                                       const QString& file);

// OpenGuarded(OpenNative, NativeFile()): the settings as both programs use them.
std::unique_ptr<QSettings> OpenUserSettings();

// "HistoryDatabase": the URL of the shared history server, or empty for the station's own file.
QString HistoryDatabase(const QSettings& settings);

// "WriteWhileTyping": on, every whole value typed into a page's field goes to the sensor as it
// is typed; off (the default, and for any value but true, 1, yes or on) a typed value goes
// when the user commits it.
inline constexpr char kWriteWhileTypingKey[] = "WriteWhileTyping";
bool WriteWhileTyping(const QSettings& settings);

// "SerialDevices": device paths to offer as ports, in their order, blanks and repeats dropped.
// The value may be a list or one text with the paths separated by commas or semicolons.
QStringList SerialDevices(const QSettings& settings);

} // namespace klt::settings
