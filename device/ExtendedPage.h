#pragma once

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

private:
    std::unique_ptr<Ui::TExtendedPage> ui;
};
