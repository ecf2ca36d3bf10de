#pragma once

#include "pages/ParameterPage.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TMagnetPage;
}
class QCheckBox;
class QLineEdit;

// The factory page "Magnet detection" (tab "AdConverter"): the detection switches, the
// minimum peaks and four values the sensor measures.
class TMagnetPage : public klt::ParameterPage {
    Q_OBJECT

public:
    explicit TMagnetPage(klt::PageHost& host, QWidget* parent = nullptr);
    ~TMagnetPage() override;

    // Fills the detection settings and the measured values from the image. A setting whose
    // register is not valid is disabled and keeps what it showed; a measured value that was
    // not read shows "n.a.". The measured fields are display only and stay disabled.
    void ShowValues(const klt::ParameterImageCells& cells) override;

private:
    void CheckBoxAutodetectionClick(bool checked);
    void CheckBoxBallufBitClick(bool checked);
    void EditVqmMinPeakChange();
    void EditVqmMinPeakExit();
    void EditBallufMinPeakChange();
    void EditBallufMinPeakExit();

    void SwitchChanged(QCheckBox* box, int reg, bool checked);
    void PeakChanged(QLineEdit* field, int reg);
    void CheckPeak(QLineEdit* field, int reg);

    std::unique_ptr<Ui::TMagnetPage> ui;
};
