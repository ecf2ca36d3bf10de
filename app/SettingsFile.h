#pragma once

#include "app/AppServices.h"

#include <QSettings>
#include <QString>

#include <memory>

namespace klt {

// The settings as the program may use them, opened through the services' seams by the rule the
// command-line tool keeps too (settings::OpenGuarded): a settings file that exists but is no
// regular file (a named pipe, a device, a folder) is left alone, and the program runs on its
// defaults, kept for this run only.
std::unique_ptr<QSettings> OpenSettings(const AppServices& services);

// The settings file when it is one the program refuses to read, else empty.
QString RefusedSettingsFile(const AppServices& services);

} // namespace klt
