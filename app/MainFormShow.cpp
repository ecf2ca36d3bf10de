#include "app/MainForm.h"

#include "ui_MainForm.h"

#include "i18n/MainWindowTexts.h"
#include "model/RegisterMap.h"
#include "model/RegisterMapBitFields.h"
#include "model/RegisterMapCodecs.h"
#include "pages/CalibrationPage.h"
#include "pages/ExtendedPage.h"
#include "pages/FunctionPage.h"
#include "pages/MagnetPage.h"
#include "pages/OutputPage.h"
#include "pages/PageCells.h"
#include "pages/ParameterPage.h"
#include "widgets/RadioGroup.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Holds UpdatingControls for as long as the program writes texts and selections itself, and
// clears it however the filling ends, so that no page handler stays switched off for good.
class UpdatingControlsGuard {
public:
    explicit UpdatingControlsGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~UpdatingControlsGuard() { flag_ = false; }
    UpdatingControlsGuard(const UpdatingControlsGuard&) = delete;
    UpdatingControlsGuard& operator=(const UpdatingControlsGuard&) = delete;

private:
    bool& flag_;
};

// The identity reads as three groups of three digits, 625131001 as "625-131-001". A shorter
// number gets its dashes at the end instead, so a zero identity still shows "0--".
QString FirmwareText(std::int32_t identity) {
    QString text = klt::DecimalText(identity);
    for (int position : {3, 7})
        text.insert(std::min<qsizetype>(position, text.size()), QLatin1Char('-'));
    return text;
}

// The row of kFunctionLabels for a function kind (position, velocity, abs. velocity,
// temperature); -1 for none.
int FunctionLabelRow(int kind) {
    switch (kind) {
    case 0:
        return 0;
    case 1:
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return -1;
    }
}

void SetFieldHint(QWidget* field, const QString& hint) {
    field->setToolTip(hint);
    field->setStatusTip(hint);
}

} // namespace

void TMainForm::ShowParameters() {
    if (!AnalogCom())
        return;
    UpdatingControlsGuard updating(UpdatingControls);
    const klt::ParameterImageCells& cells = Image();
    for (klt::ParameterPage* page : pages_)
        page->ShowValues(cells);
    for (klt::ParameterPage* page : pages_)
        page->ShowLateValues(cells);

    ShowInformation(cells, Identity());
    UpdateFunctionLabels();
}

void TMainForm::ShowReportedImage() {
    if (!ChangesPending && AnalogCom())
        SetHistoryBefore(Image());
    ShowParameters();
}

void TMainForm::SetPagesEnabled(bool enabled) {
    ui->ParameterPage->setEnabled(enabled);
}

void TMainForm::ConfirmDone(const QString& text) {
    ui->StatusLine->Confirm(text);
}

void TMainForm::ShowInformation(const klt::ParameterImageCells& cells, const klt::RegisterCell& identity) {
    // The box shows what the image holds whether or not it was read: a sensor that answered
    // nothing shows as factory number 0, length 0 mm.
    ui->FactoryLabel->setText(klt::DecimalText(cells[klt::FactoryNumberReg].value));
    ui->LengthLabel->setText(klt::DecimalText(cells[klt::LengthReg].value) +
                             QString::fromUtf8(klt::i18n::kLengthUnit));
    ui->Output1Label->setText(calibrationPage_->Hardware(1)->currentText());
    ui->Output2Label->setText(calibrationPage_->Hardware(2)->currentText());
    ui->FirmwareLabel->setText(FirmwareText(identity.value));
}

void TMainForm::ClearInformation() {
    for (QLabel* value :
         {ui->FactoryLabel, ui->LengthLabel, ui->Output1Label, ui->Output2Label, ui->FirmwareLabel})
        value->clear();
}

void TMainForm::ShowOutput2Type(int index) {
    ShowOutputType(2, index);
}

void TMainForm::ShowOutputType(int number, int index) {
    TOutputPage* output = OutputPage(number);
    TFunctionPage* function = FunctionPage(number);
    if (!output || !function)
        return;

    const klt::OutputKind kind = klt::OutputKindOf(index);
    if (kind != klt::OutputKind::NoSelection) {
        // A channel without an analog output has nothing to scale: both its pages go.
        const bool visible = kind != klt::OutputKind::NoOutput;
        QTabWidget* pages = ui->ParameterPage;
        pages->setTabVisible(pages->indexOf(output), visible);
        pages->setTabVisible(pages->indexOf(function), visible);
        if (visible) {
            const std::string_view unit = klt::OutputUnitText(kind);
            output->SetUnit(QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size())));
        }
    }

    QLabel* label = number == 1 ? ui->Output1Label : ui->Output2Label;
    label->setText(calibrationPage_->Hardware(number)->currentText());
}

void TMainForm::UpdateFunctionLabels() {
    if (LanguageIndex > 1)
        return;
    ShowFunctionLabels(LanguageIndex);
}

void TMainForm::ShowFunctionLabels(std::uint8_t language) {
    using klt::i18n::Tr;
    for (int number = 1; number <= 2; ++number) {
        const TFunctionPage* page = FunctionPage(number);
        const int row = FunctionLabelRow(page->FunctionKind()->itemIndex());
        if (row < 0)
            continue;
        const klt::i18n::FunctionLabelTexts& labels =
            klt::i18n::kFunctionLabels[static_cast<std::size_t>(row)];
        page->MinPositionLabel()->setText(Tr(labels.minCaption, language));
        SetFieldHint(page->MinPosition(), Tr(labels.minHint, language));
        page->MaxPositionLabel()->setText(Tr(labels.maxCaption, language));
        SetFieldHint(page->MaxPosition(), Tr(labels.maxHint, language));
        page->Unit1()->setText(Tr(labels.unit, language));
        page->Unit2()->setText(Tr(labels.unit, language));
        // Only a position can be taken from where the magnet stands.
        const bool magnetButtons = row == 0;
        page->GetMag1()->setEnabled(magnetButtons);
        page->GetMag2()->setEnabled(magnetButtons);
    }
}
