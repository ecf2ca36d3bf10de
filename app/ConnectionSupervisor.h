#pragma once

#include "app/MainForm.h"
#include "connection/Connection.h"
#include "connectionthread/ConnectionThread.h"
#include "widgets/WaitCursor.h"

#include <QColor>
#include <QString>

#include <optional>

namespace Ui {
class TMainForm;
class QToolButton;
} // namespace Ui
class TMainForm;
class QToolButton;

// The window's display of the connection: posts its poll on the window's timer and shows what
// it reports as the lamp, the status text, the clip, which items are usable, the progress of
// a whole read or write and the disconnect warning. The state itself (SensorConnected,
// MissedPolls, ...) is the connection's, on its own thread.
class TConnectionSupervisor final : public klt::ConnectionListener {
public:
    TConnectionSupervisor(TMainForm& form, Ui::TMainForm& ui, klt::ConnectionThread& connection);
    ~TConnectionSupervisor() override;
    TConnectionSupervisor(const TConnectionSupervisor&) = delete;
    TConnectionSupervisor& operator=(const TConnectionSupervisor&) = delete;

    // One poll, posted by the window's timer when the connection has nothing else to do.
    void Poll();
    // The texts in the window's language.
    void ShowTexts();

    void SensorLeaving() override;
    void Searching() override;
    void Connecting() override;
    void ConnectFailed() override;
    void Established() override;
    void ImageChanged() override;
    void PendingChanged(bool pending) override;
    void WarnOfDisconnect() override;
    void WriteRefused() override;
    void PendingDropped(const klt::ParameterImageCells& pending) override;
    void NoSensorBecause(klt::NoSensorReason reason) override;

private:
    // Shows the disconnect warning; true when the user brought the sensor back with Update.
    bool ShowDisconnectWarning();
    // Says that the changes are back in the sensor's working registers, not in its EEPROM.
    void ConfirmWrittenBack();
    void SetConnectedItemsEnabled(bool enabled);
    void SetStatusLed(const QColor& color);
    QString PortText() const;
    void ShowProgress(char kind, int done, int total);

    TMainForm& form_;
    Ui::TMainForm& ui_;
    klt::ConnectionThread& connection_;
    // Gives up a full read on connecting that takes too long.
    QToolButton* cancelRead_ = nullptr;
    // Up from the moment a sensor answers until it is read, or its read broke off.
    std::optional<klt::WaitCursor> hourglass_;
    // The poll that ran last asked for the disconnect warning.
    bool warningDue_ = false;
    // Changes made for the sensor before the one that answers now, already in a file; the
    // user hears of it once this sensor's image is in.
    std::optional<TMainForm::KeptChanges> dropped_;
    // Why no sensor answers, as it was last put into the status line.
    QString reasonText_;
};
