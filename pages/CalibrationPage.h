#pragma once

#include "pages/ParameterPage.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TCalibrationPage;
}
class QComboBox;

// The factory page "Calibration": per DAC the output type, the measured minimum and maximum,
// and the buttons that drive the DAC to a fixed code.
class TCalibrationPage : public klt::ParameterPage {
    Q_OBJECT

public:
    explicit TCalibrationPage(klt::PageHost& host, QWidget* parent = nullptr);
    ~TCalibrationPage() override;

    // number is 1 or 2.
    QComboBox* Hardware(int number) const;

    // Fills the output types and the calibration values from the image. Right after each
    // output type is selected, the host adapts that channel's pages, as it does after the
    // user picks a type. A control whose cell is not valid is disabled and keeps what it
    // showed; a type that is not valid is not passed on.
    void ShowValues(const klt::ParameterImageCells& cells) override;

private:
    std::unique_ptr<Ui::TCalibrationPage> ui;
};
