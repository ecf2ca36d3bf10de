#include "params/FunctionPage.h"

#include "ui_FunctionPage.h"

#include "app/EditWidth.h"
#include "params/PageNaming.h"

namespace {
// Room for a point such as "-12345.000".
constexpr int kPointChars = 10;
} // namespace

TFunctionPage::TFunctionPage(int number, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TFunctionPage>()), number_(number) {
    ui->setupUi(this);
    const QString prefix = QStringLiteral("Function%1").arg(number);
    klt::PrefixControlNames(this, prefix);
    setObjectName(prefix);
    klt::SetEditWidthInChars(ui->MinPosition, kPointChars);
    klt::SetEditWidthInChars(ui->MaxPosition, kPointChars);
}

TFunctionPage::~TFunctionPage() = default;

TRadioGroup* TFunctionPage::FunctionKind() const { return ui->Function; }
TRadioGroup* TFunctionPage::Source() const { return ui->Source; }
QLineEdit* TFunctionPage::MinPosition() const { return ui->MinPosition; }
QLineEdit* TFunctionPage::MaxPosition() const { return ui->MaxPosition; }
QLabel* TFunctionPage::MinPositionLabel() const { return ui->MinPositionEditLabel; }
QLabel* TFunctionPage::MaxPositionLabel() const { return ui->MaxPositionEditLabel; }
QLabel* TFunctionPage::Unit1() const { return ui->Unit1; }
QLabel* TFunctionPage::Unit2() const { return ui->Unit2; }
QPushButton* TFunctionPage::GetMag1() const { return ui->GetMag1; }
QPushButton* TFunctionPage::GetMag2() const { return ui->GetMag2; }
