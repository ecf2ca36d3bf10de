#pragma once

#include "app/AppServices.h"

#include <QSettings>
#include <QString>

#include <memory>

namespace klt {

// The settings as the program may use them. A settings file that exists but is no regular
// file (a named pipe, a device, a folder) would hold the reader until someone writes into it,
// and a save would replace it. Then the program runs on its defaults, kept in memory for this
// run, and leaves that file alone.
std::unique_ptr<QSettings> OpenSettings(const AppServices& services);

// The settings file when it is one the program refuses to read, else empty.
QString RefusedSettingsFile(const AppServices& services);

} // namespace klt
