#pragma once

#include "link/AnalogCom.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TDisconnectWarningForm;
}

// Comes up when the sensor went away while its changes were not yet stored in its EEPROM.
// "Write to the sensor" closes it with OK once the sensor answers again (the window then
// writes the changes back); Abort (or Escape) closes it with Cancel. Language 1 is German,
// any other English.
class TDisconnectWarningForm : public QDialog {
    Q_OBJECT

public:
    // Tells whether the sensor answers; it may wake the programmer box to find out. The
    // connection state it touches belongs to the connection, which is why the test is
    // handed in rather than run on the link here. The window stays live while it waits, and
    // the button handed in (Abort) or Escape gives up waiting: no answer then (nullopt).
    using SensorProbe = std::function<std::optional<bool>(QObject* cancelButton)>;

    TDisconnectWarningForm(klt::TAnalogCom& com, SensorProbe probe, QWidget* parent = nullptr,
                           std::uint8_t language = 0);
    ~TDisconnectWarningForm() override;

    klt::TAnalogCom& AnalogCom() const { return com_; }

public slots:
    void UpdateButtonClick();

private:
    std::unique_ptr<Ui::TDisconnectWarningForm> ui;
    klt::TAnalogCom& com_;
    SensorProbe probe_;
    std::uint8_t language_;
};
