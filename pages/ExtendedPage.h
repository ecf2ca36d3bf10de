#pragma once

#include "pages/ParameterPage.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class TExtendedPage;
}

// The factory page "Extended" (tab "TabSheet1"): factory number, length, cycle time, charge
// pump, ultrasonic speed, offset, velocity window, MAC address and the factory-settings buttons.
class TExtendedPage : public klt::ParameterPage {
    Q_OBJECT

public:
    explicit TExtendedPage(klt::PageHost& host, QWidget* parent = nullptr);
    ~TExtendedPage() override;

    // Fills the sensor-wide settings from the image; a control whose cell is not valid is
    // disabled and keeps what it showed.
    void ShowValues(const klt::ParameterImageCells& cells) override;
    // The MAC address comes from special addresses, read after the registers.
    void ShowLateValues(const klt::ParameterImageCells& cells) override;

    // The factory number as this page shows it: at least eight characters, zeros in front.
    static QString FactoryNumberText(std::int32_t factoryNumber);

private:
    std::unique_ptr<Ui::TExtendedPage> ui;
};
