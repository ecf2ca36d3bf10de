#pragma once

#include "link/AnalogCom.h"
#include "link/Clock.h"
#include "link/SerialBackend.h"
#include "link/SerialCom.h"
#include "settings/UserSettings.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace klt {

// What the main window and its start-up take from the outside world. The program uses the
// defaults; tests hand in a virtual clock, a scripted port, settings in a temporary folder.
struct AppServices {
    Clock* clock = &systemClock();
    SerialBackendFactory* serialFactory = &platformSerialFactory();
    PortDirectory* ports = &PortDirectory::global();
    // The per-user settings key, the one the command-line tool reads too.
    std::function<std::unique_ptr<QSettings>()> openSettings = settings::OpenNative;
    // The file behind openSettings, looked at before it is opened (opening reads it); empty
    // where the settings live in no file (the registry on Windows).
    std::function<QString()> settingsFile = settings::NativeFile;
    // Serial devices worth probing for the port list (Linux); empty means the platform's own scan.
    std::function<QStringList()> candidateDevices;
    // The fading splash can be skipped by tests to keep them quick; the program always shows it.
    bool showSplash = true;
    // The connection runs on a thread of its own; tests on a virtual clock run it inline.
    bool connectionOnOwnThread = true;

    // A link on the port the user chose. A port that does not open is not reported here: the
    // window shows no sensor and tries the port again on every poll.
    std::unique_ptr<TAnalogCom> OpenLink(std::uint8_t port) const {
        auto link = std::make_unique<TAnalogCom>(*clock, *serialFactory, *ports);
        link->Reopen(port);
        return link;
    }
};

} // namespace klt
