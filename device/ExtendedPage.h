#pragma once

#include "link/AnalogCom.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class TExtendedPage;
}

// The factory page "Extended" (tab "TabSheet1"): factory number, length, cycle time, charge
// pump, ultrasonic speed, offset, velocity window, MAC address and the factory-settings buttons.
class TExtendedPage : public QWidget {
    Q_OBJECT

public:
    explicit TExtendedPage(QWidget* parent = nullptr);
    ~TExtendedPage() override;

    // Fills the sensor-wide settings from the image; a control whose cell is not valid is
    // disabled and keeps what it showed.
    void ShowValues(const klt::ParameterImageCells& cells);
    // The MAC address comes from special addresses, read after the registers.
    void ShowMacAddress(const klt::ParameterImageCells& cells);

    // The factory number as this page shows it: at least eight characters, zeros in front.
    static QString FactoryNumberText(std::int32_t factoryNumber);

private:
    std::unique_ptr<Ui::TExtendedPage> ui;
};
