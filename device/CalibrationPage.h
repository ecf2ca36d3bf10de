#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TCalibrationPage;
}

// The factory page "Calibration": per DAC the output type, the measured minimum and maximum,
// and the buttons that drive the DAC to a fixed code.
class TCalibrationPage : public QWidget {
    Q_OBJECT

public:
    explicit TCalibrationPage(QWidget* parent = nullptr);
    ~TCalibrationPage() override;

private:
    std::unique_ptr<Ui::TCalibrationPage> ui;
};
