#include "pages/FunctionPage.h"

#include "ui_FunctionPage.h"

#include "model/CellText.h"
#include "model/NumberFormat.h"
#include "model/RegisterMap.h"
#include "pages/PageCells.h"
#include "widgets/EditWidth.h"
#include "widgets/PageNaming.h"
#include "widgets/RadioGroup.h"

namespace {
// Room for a point such as "-12345.000".
constexpr int kPointChars = 10;
} // namespace

TFunctionPage::TFunctionPage(klt::PageHost& host, int number, QWidget* parent)
    : klt::ParameterPage(host, parent), ui(std::make_unique<Ui::TFunctionPage>()), number_(number) {
    ui->setupUi(this);
    const QString prefix = QStringLiteral("Function%1").arg(number);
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

void ShowPoint(QLineEdit* field, const klt::ParameterImageCells& cells, int reg, int kind) {
    klt::ShowCell(field, cells[static_cast<std::size_t>(reg)],
                  QString::fromStdString(klt::FormatCell(cells, reg, {kind})));
}

QString SelectedItemText(const TRadioGroup* group) {
    const int index = group->itemIndex();
    const QStringList items = group->items();
    return index >= 0 && index < items.size() ? items[index] : QString();
}

} // namespace

void TFunctionPage::ShowValues(const klt::ParameterImageCells& cells) {
    // The kind is the firmware's business; the user never picks one.
    ui->Function->setEnabled(false);
    const auto regs = klt::RegistersOf(number_ == 2 ? klt::Channel::Two : klt::Channel::One);
    const int kind = ui->Function->itemIndex();
    ShowPoint(ui->MinPosition, cells, regs.start, kind);
    ShowPoint(ui->MaxPosition, cells, regs.end, kind);
}

QString TFunctionPage::Description() const {
    return SelectedItemText(ui->Function) + QLatin1Char(' ') + SelectedItemText(ui->Source);
}
