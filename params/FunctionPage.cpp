/*
 * Builds the page of one measuring function from its designer form, puts "Function<number>" in
 * front of the page's name and its controls' names, and hands the form's controls out through
 * accessors so that other code can wire and fill them. ShowValues takes the start and end
 * registers of channel two when the page's number is 2, and of channel one for any other number.
 * It shows both registers in the point fields, converted by the kind the hidden function group
 * selects at the time of the call. Description joins the selected texts of the kind and source
 * groups.
 */
#include "params/FunctionPage.h"

#include "ui_FunctionPage.h"

#include "app/EditWidth.h"
#include "app/RadioGroup.h"
#include "params/NumberFormat.h"
#include "params/PageCells.h"
#include "params/PageNaming.h"
#include "params/RegisterMapCodecs.h"

namespace {
// Room for a point such as "-12345.000".
constexpr int kPointChars = 10;
} // namespace

TFunctionPage::TFunctionPage(int number, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TFunctionPage>()), number_(number) {
    ui->setupUi(this);
    const QString prefix = QStringLiteral("Function%1").arg(number);
    // Renames the children first, so that page 2's controls carry "Function2" in front; the page
    // itself then takes the same prefix as its own name.
    klt::PrefixControlNames(this, prefix);
    setObjectName(prefix);
    klt::SetEditWidthInChars(ui->MinPosition, kPointChars);
    klt::SetEditWidthInChars(ui->MaxPosition, kPointChars);
}

TFunctionPage::~TFunctionPage() = default;

TRadioGroup* TFunctionPage::FunctionKind() const {
    return ui->Function;
}
TRadioGroup* TFunctionPage::Source() const {
    return ui->Source;
}
QLineEdit* TFunctionPage::MinPosition() const {
    return ui->MinPosition;
}
QLineEdit* TFunctionPage::MaxPosition() const {
    return ui->MaxPosition;
}
QLabel* TFunctionPage::MinPositionLabel() const {
    return ui->MinPositionEditLabel;
}
QLabel* TFunctionPage::MaxPositionLabel() const {
    return ui->MaxPositionEditLabel;
}
QLabel* TFunctionPage::Unit1() const {
    return ui->Unit1;
}
QLabel* TFunctionPage::Unit2() const {
    return ui->Unit2;
}
QPushButton* TFunctionPage::GetMag1() const {
    return ui->GetMag1;
}
QPushButton* TFunctionPage::GetMag2() const {
    return ui->GetMag2;
}

namespace {

// The value is converted by the function kind and the velocity window before it is formatted; the
// cell goes to ShowCell along with the text.
void ShowPoint(QLineEdit* field, const klt::RegisterCell& cell, int kind, double velocityWindow) {
    klt::ShowCell(
        field, cell,
        QString::fromStdString(klt::FormatFixed(klt::ShownFunctionValue(kind, cell.value, velocityWindow))));
}

// An index of -1 (nothing selected) or one past the item list gives an empty text instead of
// reading outside the list.
QString SelectedItemText(const TRadioGroup* group) {
    const int index = group->itemIndex();
    const QStringList items = group->items();
    return index >= 0 && index < items.size() ? items[index] : QString();
}

} // namespace

void TFunctionPage::ShowValues(const klt::ParameterImageCells& cells, double velocityWindow) {
    const auto regs = klt::RegistersOf(number_ == 2 ? klt::Channel::Two : klt::Channel::One);
    // The kind comes from the control, not from the image, so the function group must already show
    // its kind when this runs; otherwise the points are converted by the kind it showed before.
    const int kind = ui->Function->itemIndex();
    ShowPoint(ui->MinPosition, cells[static_cast<std::size_t>(regs.start)], kind, velocityWindow);
    ShowPoint(ui->MaxPosition, cells[static_cast<std::size_t>(regs.end)], kind, velocityWindow);
}

// With "A" selected for the kind and nothing for the source, the result is "A " with its trailing
// space; with neither selected, it is a single space.
QString TFunctionPage::Description() const {
    return SelectedItemText(ui->Function) + QLatin1Char(' ') + SelectedItemText(ui->Source);
}
