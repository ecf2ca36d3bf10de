#pragma once

#include "app/AppServices.h"
#include "link/Clock.h"
#include "link/SerialCom.h"
#include "support/FakeSerial.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

namespace klt::test {

// What the program takes from the outside world, fenced in for a test: settings in a
// temporary ini file, a scripted port on a virtual clock, its own port numbering, and a port
// list that offers only the fake device (change `devices` before calling services()).
struct Sandbox {
    QTemporaryDir dir;
    QString iniPath = dir.filePath(QStringLiteral("settings.ini"));
    VirtualClock clock;
    FakeSerial fake{clock};
    PortDirectory ports;
    QStringList devices{QString::fromStdString(FakeSerial::kDevice)};
    bool splash = false;

    AppServices services();
    void store(const QString& key, const QVariant& value) const;
    QVariant stored(const QString& key) const;
};

} // namespace klt::test
