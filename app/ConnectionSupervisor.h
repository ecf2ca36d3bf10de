#pragma once

#include "connection/Connection.h"
#include "widgets/WaitCursor.h"

#include <QColor>
#include <QString>

#include <optional>

namespace Ui {
class TMainForm;
}
class TMainForm;

// The window's display of the connection: runs its poll on the window's timer and shows what
// it reports as the lamp, the status text, the clip, which items are usable and the
// disconnect warning. The state itself (SensorConnected, MissedPolls, ...) is the
// connection's.
class TConnectionSupervisor final : public klt::ConnectionListener {
public:
    TConnectionSupervisor(TMainForm& form, Ui::TMainForm& ui, klt::Connection& connection);
    ~TConnectionSupervisor() override;
    TConnectionSupervisor(const TConnectionSupervisor&) = delete;
    TConnectionSupervisor& operator=(const TConnectionSupervisor&) = delete;

    // One poll, run by the window's timer.
    void Poll();

    void SensorLeaving() override;
    void Searching() override;
    void Connecting() override;
    void ConnectFailed() override;
    void Established() override;
    void ImageChanged() override;
    void PendingChanged(bool pending) override;
    void WarnOfDisconnect() override;
    void WriteRefused() override;

private:
    // Shows the disconnect warning; true when the user brought the sensor back with Update.
    bool ShowDisconnectWarning();
    void SetConnectedItemsEnabled(bool enabled);
    void SetStatusLed(const QColor& color);
    QString PortText() const;

    TMainForm& form_;
    Ui::TMainForm& ui_;
    klt::Connection& connection_;
    // Up from the moment a sensor answers until it is read, or its read broke off.
    std::optional<klt::WaitCursor> hourglass_;
    // The poll that ran last asked for the disconnect warning.
    bool warningDue_ = false;
};
