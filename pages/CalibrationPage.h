#pragma once

#include "i18n/Text.h"
#include "pages/ParameterPage.h"

#include <QWidget>

#include <cstdint>
#include <memory>

namespace Ui {
class TCalibrationPage;
}
class QComboBox;
class QLineEdit;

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

signals:
    // Output `channel` shows type typeIndex (-1 for none): its pages follow.
    void OutputTypeShown(int channel, int typeIndex);
    // The DAC range of `channel` changed in the image: the output's start, end and error
    // values must be encoded against it and written, before the range itself is written.
    void RangeChanged(int channel);

private:
    // The user picked an output type (item index).
    void OnChangeHardware1(int index);
    void OnChangeHardware2(int index);
    // Change processing of the measured values: the output's values are encoded again
    // against the new range before the calibration register is written.
    void OnEditMinOut1();
    void OnEditMaxOut1();
    void OnEditMinOut2();
    void OnEditMaxOut2();
    void OnChangeMinOut1();
    void OnChangeMaxOut1();
    void OnChangeMinOut2();
    void OnChangeMaxOut2();
    // DAC commands: the DAC at code 0, at full scale, or at the typed code.
    void SetMinDAC1Click();
    void SetMaxDAC1Click();
    void SetDAC1Click();
    void SetMinDAC2Click();
    void SetMaxDAC2Click();
    void SetDAC2Click();

    void ChangeHardware(int channel, int index);
    // The value goes into its cell and to the sensor once the text is a value; until then the
    // field is marked with message and nothing is written.
    void EditCalibration(QLineEdit* field, int reg, int channel, const klt::i18n::Text& message);
    void CheckCalibration(QLineEdit* field, const klt::i18n::Text& message);
    void SetTypedDac(int channel, QLineEdit* codeField);
    // Drives DAC `channel` at `code` with the poll held off, then asks the user to switch the
    // box to the other channel.
    void DriveDac(int channel, std::uint16_t code);

    std::unique_ptr<Ui::TCalibrationPage> ui;
};
