/*
 * Shows and edits the factory magnet-detection settings. ShowValues copies two switch registers
 * and two minimum-peak registers from the parameter image into check boxes and fields, and four
 * measured cells into display fields. Toggling a switch or typing a peak stores the new value in
 * the edited image and sends just that register, unless the host reports it is updating controls.
 * Leaving a peak field parses its text again and judges the entry.
 */
#include "pages/MagnetPage.h"

#include "ui_MagnetPage.h"

#include "i18n/FactoryTexts.h"
#include "i18n/MainWindowTexts.h"
#include "model/CellText.h"
#include "model/RegisterMap.h"
#include "pages/CellEdits.h"
#include "pages/Editing.h"
#include "pages/PageCells.h"
#include "widgets/EditWidth.h"
#include "widgets/EditedMark.h"
#include "widgets/FieldExit.h"

namespace {
// Width given to each of the six value fields, in characters.
constexpr int kMagnetValueChars = 11;

// Unlike ShowCell, this never disables the field: an unread cell replaces the old text with the
// not-available text instead of keeping it.
QString Measured(const klt::ParameterImageCells& cells, int cell) {
    const klt::RegisterCell& measured = cells[static_cast<std::size_t>(cell)];
    return measured.valid ? QString::fromStdString(klt::FormatCell(cells, cell))
                          : QString::fromUtf8(klt::i18n::kNotAvailable);
}

} // namespace

TMagnetPage::TMagnetPage(klt::PageHost& host, QWidget* parent)
    : klt::ParameterPage(host, parent), ui(std::make_unique<Ui::TMagnetPage>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("AdConverter"));
    for (QLineEdit* edit : {ui->EditVqmMinPeak, ui->EditBallufMinPeak, ui->EditThresholdPeak,
                            ui->EditThresholdPWM, ui->EditInputVoltage, ui->EditTemperature})
        klt::SetEditWidthInChars(edit, kMagnetValueChars);

    connect(ui->CheckBoxAutodetection, &QCheckBox::toggled, this, &TMagnetPage::CheckBoxAutodetectionClick);
    connect(ui->CheckBoxBallufBit, &QCheckBox::toggled, this, &TMagnetPage::CheckBoxBallufBitClick);
    klt::BindEdit(
        host_, ui->EditVqmMinPeak, [this] { EditVqmMinPeakChange(); }, [this] { EditVqmMinPeakExit(); });
    klt::BindEdit(
        host_, ui->EditBallufMinPeak, [this] { EditBallufMinPeakChange(); },
        [this] { EditBallufMinPeakExit(); });
}

TMagnetPage::~TMagnetPage() = default;

void TMagnetPage::ShowValues(const klt::ParameterImageCells& cells) {
    using namespace klt;
    // A switch whose register was not read is disabled and keeps its check state; a read one is
    // checked for any nonzero value, so a stored 2 also shows checked. setChecked emits toggled,
    // so SwitchChanged runs here as well, and it writes nothing while UpdatingControls holds.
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
    for (const auto& [field, reg] : peaks)
        ShowCell(field, cells[static_cast<std::size_t>(reg)], QString::fromStdString(FormatCell(cells, reg)));

    ui->EditThresholdPeak->setText(Measured(cells, ThresholdPeakCell));
    ui->EditThresholdPWM->setText(Measured(cells, ThresholdPwmCell));
    ui->EditInputVoltage->setText(Measured(cells, InputVoltageCell));
    ui->EditTemperature->setText(Measured(cells, TemperatureCell));
}

void TMagnetPage::CheckBoxAutodetectionClick(bool checked) {
    SwitchChanged(ui->CheckBoxAutodetection, klt::AutodetectionReg, checked);
}

void TMagnetPage::CheckBoxBallufBitClick(bool checked) {
    SwitchChanged(ui->CheckBoxBallufBit, klt::BalluffBitReg, checked);
}

void TMagnetPage::SwitchChanged(QCheckBox* box, int reg, bool checked) {
    // Without an edited image nothing is marked or written; a checked box stores 1, an unchecked
    // one 0.
    klt::ParameterImageCells* image = klt::EditedImage(host_);
    if (host_.UpdatingControls() || !image)
        return;
    (*image)[static_cast<std::size_t>(reg)].value = checked ? 1 : 0;
    klt::MarkEdited(box);
    klt::WriteCellAndReport(host_, reg, "magnet detection switch");
}

void TMagnetPage::EditVqmMinPeakChange() {
    PeakChanged(ui->EditVqmMinPeak, klt::VqmMinPeakReg);
}

void TMagnetPage::EditBallufMinPeakChange() {
    PeakChanged(ui->EditBallufMinPeak, klt::BalluffMinPeakReg);
}

void TMagnetPage::PeakChanged(QLineEdit* field, int reg) {
    // The same parse decides both the mark on the field and the value stored.
    const auto peak = klt::ParseCell(klt::ImageOrBlank(host_), reg, klt::TextOf(field));
    klt::ParameterImageCells* image = klt::EditedImage(host_);
    // The text is judged before the other guards, so a bad peak is marked even while controls are
    // being updated; the write also needs an edited image and MayWrite's consent for this field.
    if (!klt::JudgeTyping(host_, field, peak.has_value(), klt::i18n::factory::kBadMinPeak) ||
        host_.UpdatingControls() || !image || !klt::MayWrite(field))
        return;
    (*image)[static_cast<std::size_t>(reg)].value = *peak;
    klt::MarkEdited(field);
    klt::WriteCellAndReport(host_, reg, "minimum peak");
}

void TMagnetPage::EditVqmMinPeakExit() {
    CheckPeak(ui->EditVqmMinPeak, klt::VqmMinPeakReg);
}

void TMagnetPage::EditBallufMinPeakExit() {
    CheckPeak(ui->EditBallufMinPeak, klt::BalluffMinPeakReg);
}

// Leaving the field parses the text again, so a peak left invalid is reported through JudgeEntry.
void TMagnetPage::CheckPeak(QLineEdit* field, int reg) {
    const bool valid = klt::ParseCell(klt::ImageOrBlank(host_), reg, klt::TextOf(field)).has_value();
    klt::JudgeEntry(host_, field, valid, klt::i18n::factory::kBadMinPeak);
}
