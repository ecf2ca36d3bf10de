#include "pages/MagnetPage.h"

#include "ui_MagnetPage.h"

#include "i18n/MainWindowTexts.h"
#include "model/CellText.h"
#include "model/RegisterMap.h"
#include "pages/PageCells.h"
#include "widgets/EditWidth.h"

namespace {
constexpr int kValueChars = 11;

QString Measured(const klt::RegisterCell& cell, const QString& text) {
    return cell.valid ? text : QString::fromUtf8(klt::i18n::kNotAvailable);
}

} // namespace

TMagnetPage::TMagnetPage(klt::PageHost& host, QWidget* parent)
    : klt::ParameterPage(host, parent), ui(std::make_unique<Ui::TMagnetPage>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("AdConverter"));
    for (QLineEdit* edit : {ui->EditVqmMinPeak, ui->EditBallufMinPeak, ui->EditThresholdPeak,
                            ui->EditThresholdPWM, ui->EditInputVoltage, ui->EditTemperature})
        klt::SetEditWidthInChars(edit, kValueChars);
}

TMagnetPage::~TMagnetPage() = default;

void TMagnetPage::ShowValues(const klt::ParameterImageCells& cells) {
    using namespace klt;
    const std::pair<QCheckBox*, int> switches[] = {{ui->CheckBoxAutodetection, AutodetectionReg},
                                                   {ui->CheckBoxBallufBit, BalluffBitReg}};
    for (const auto& [box, reg] : switches) {
        const RegisterCell& cell = cells[static_cast<std::size_t>(reg)];
        box->setEnabled(cell.valid);
        if (cell.valid)
            box->setChecked(cell.value != 0);
    }

    const std::pair<QLineEdit*, int> peaks[] = {{ui->EditVqmMinPeak, VqmMinPeakReg},
                                                {ui->EditBallufMinPeak, BalluffMinPeakReg}};
    for (const auto& [field, reg] : peaks) {
        const RegisterCell& cell = cells[static_cast<std::size_t>(reg)];
        ShowCell(field, cell, DecimalText(cell.value));
    }

    const RegisterCell& peak = cells[ThresholdPeakCell];
    const RegisterCell& pwm = cells[ThresholdPwmCell];
    const RegisterCell& voltage = cells[InputVoltageCell];
    const RegisterCell& temperature = cells[TemperatureCell];
    ui->EditThresholdPeak->setText(Measured(peak, DecimalText(peak.value)));
    ui->EditThresholdPWM->setText(Measured(pwm, DecimalText(pwm.value)));
    ui->EditInputVoltage->setText(Measured(voltage, DecimalText(voltage.value)));
    ui->EditTemperature->setText(
        Measured(temperature, QString::fromStdString(FormatCell(cells, TemperatureCell))));
}
