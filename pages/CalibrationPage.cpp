#include "pages/CalibrationPage.h"

#include "ui_CalibrationPage.h"

#include "model/RegisterMap.h"
#include "model/RegisterMapBitFields.h"
#include "pages/PageCells.h"
#include "widgets/EditWidth.h"

namespace {
// Calibration values are whole mV or µA, DAC codes at most 65535.
constexpr int kValueChars = 7;
// The usual light 3-D colour is about 5 % darker than the button face.
constexpr int kLight3dShade = 105;
} // namespace

TCalibrationPage::TCalibrationPage(klt::PageHost& host, QWidget* parent)
    : klt::ParameterPage(host, parent), ui(std::make_unique<Ui::TCalibrationPage>()) {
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

QComboBox* TCalibrationPage::Hardware(int number) const {
    return number == 1 ? ui->Hardware1 : number == 2 ? ui->Hardware2 : nullptr;
}

void TCalibrationPage::ShowValues(const klt::ParameterImageCells& cells) {
    using namespace klt;
    const RegisterCell& setup = cells[SensorSetupReg];
    for (int number = 1; number <= 2; ++number) {
        QComboBox* hardware = Hardware(number);
        hardware->setEnabled(setup.valid);
        if (!setup.valid)
            continue;
        // Codes 0 and 6 to 15 are no item: the list then shows no selection at all.
        hardware->setCurrentIndex(OutputTypeIndex(setup.value, number == 1 ? Channel::One : Channel::Two));
        host_.ShowOutputType(number, hardware->currentIndex());
    }

    const std::pair<QLineEdit*, int> calibration[] = {{ui->MinOut1, Dac1MinReg},
                                                      {ui->MaxOut1, Dac1MaxReg},
                                                      {ui->MinOut2, Dac2MinReg},
                                                      {ui->MaxOut2, Dac2MaxReg}};
    for (const auto& [field, reg] : calibration) {
        const RegisterCell& cell = cells[static_cast<std::size_t>(reg)];
        ShowCell(field, cell, DecimalText(cell.value));
    }
}
