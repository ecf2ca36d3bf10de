#pragma once

#include <QColor>
#include <QString>

#include <cstdint>

namespace Ui {
class TMainForm;
}
namespace klt {
class TAnalogCom;
}
class TMainForm;

// Finds the sensor behind the programmer box once a second and follows it: reads it when it
// first answers, gives pending changes back when the same one returns, warns once when a
// changed one goes away. The state it keeps (SensorConnected, MissedPolls, ...) is the main
// window's, which the pages and the update handlers read too; the lamp, the status text, the
// clip and which items are usable are the window's display of it.
class TConnectionSupervisor {
public:
    TConnectionSupervisor(TMainForm& form, Ui::TMainForm& ui) : form_(form), ui_(ui) {}

    // One poll, run by the window's timer.
    void Poll();
    // Red lamp, "not connected", pages and file items off: no sensor to work with.
    void ShowSearching();

private:
    // The three-step test of a poll: the port works, register 25 comes back into its image
    // cell, and the box has taken the security bit.
    bool SensorAnswers(klt::TAnalogCom& com);
    // What a poll does when nothing answers: wake the box and send the security bit again.
    void WakeAndUnlock(klt::TAnalogCom& com);
    // A poll found the sensor (or the disconnect warning saw it come back).
    void SensorFound(klt::TAnalogCom& com);
    // The first poll that finds a sensor: read or re-write it and fill the pages.
    void ConnectSensor(klt::TAnalogCom& com);
    void SensorLost(klt::TAnalogCom& com);
    // Shows the disconnect warning; true when the user brought the sensor back with Update.
    bool WarnOfDisconnect(klt::TAnalogCom& com);
    void SetConnectedItemsEnabled(bool enabled);
    void SetStatusLed(const QColor& color);
    QString PortText() const;

    TMainForm& form_;
    Ui::TMainForm& ui_;
};
