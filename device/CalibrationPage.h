#pragma once

#include "link/AnalogCom.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TCalibrationPage;
}
class QComboBox;

// The factory page "Calibration": per DAC the output type, the measured minimum and maximum,
// and the buttons that drive the DAC to a fixed code.
class TCalibrationPage : public QWidget {
    Q_OBJECT

public:
    explicit TCalibrationPage(QWidget* parent = nullptr);
    ~TCalibrationPage() override;

    // number is 1 or 2.
    QComboBox* Hardware(int number) const;

    // Fills the output types and the calibration values from the image. Right after each
    // output type is selected, showOutputType(number, selected item or -1) lets the window
    // adapt that channel's pages, as it does after the user picks a type. A control whose
    // cell is not valid is disabled and keeps what it showed; a type that is not valid is
    // not passed on.
    void ShowValues(const klt::ParameterImageCells& cells,
                    const std::function<void(int number, int index)>& showOutputType);

private:
    std::unique_ptr<Ui::TCalibrationPage> ui;
};
