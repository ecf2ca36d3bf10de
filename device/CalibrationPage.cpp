#include "device/CalibrationPage.h"

#include "ui_CalibrationPage.h"

#include "app/EditWidth.h"

namespace {
// Calibration values are whole mV or µA, DAC codes at most 65535.
constexpr int kValueChars = 7;
// The usual light 3-D colour is about 5 % darker than the button face.
constexpr int kLight3dShade = 105;
} // namespace

TCalibrationPage::TCalibrationPage(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TCalibrationPage>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Calibration"));
    // The DAC code fields hold no sensor value, only what the user wants sent: the light
    // shade of a 3-D edge, a touch below the button face, keeps them apart from the
    // calibration values without looking disabled.
    for (QLineEdit* edit : {ui->DAC1Val, ui->DAC2Val}) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button).darker(kLight3dShade));
        edit->setPalette(palette);
    }
    for (QLineEdit* edit : {ui->MinOut1, ui->DAC1Val, ui->MaxOut1, ui->MinOut2, ui->DAC2Val, ui->MaxOut2})
        klt::SetEditWidthInChars(edit, kValueChars);
}

TCalibrationPage::~TCalibrationPage() = default;
