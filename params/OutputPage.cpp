#include "params/OutputPage.h"

#include "ui_OutputPage.h"

#include "app/EditWidth.h"
#include "params/PageNaming.h"

namespace {
// Output values are whole mV or µA: "-10000" at most, with a little room to spare.
constexpr int kValueChars = 8;
} // namespace

TOutputPage::TOutputPage(int number, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TOutputPage>()), number_(number) {
    ui->setupUi(this);
    const QString prefix = QStringLiteral("Output%1").arg(number);
    klt::PrefixControlNames(this, prefix);
    setObjectName(prefix);

    // The description is computed, never typed: it wears the colour of a button face so that
    // nobody takes it for a field.
    QPalette palette = ui->Function->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    ui->Function->setPalette(palette);

    for (QLineEdit* edit : {ui->StartOut, ui->EndOut, ui->GlobErr})
        klt::SetEditWidthInChars(edit, kValueChars);
}

TOutputPage::~TOutputPage() = default;

TRadioGroup* TOutputPage::Select() const { return ui->Select; }
QLabel* TOutputPage::SelLabel() const { return ui->SelLabel; }
QLineEdit* TOutputPage::FunctionDescription() const { return ui->Function; }
QGroupBox* TOutputPage::OutputGroup() const { return ui->Output; }
QLineEdit* TOutputPage::StartOut() const { return ui->StartOut; }
QLineEdit* TOutputPage::EndOut() const { return ui->EndOut; }
QLineEdit* TOutputPage::GlobErr() const { return ui->GlobErr; }

QLabel* TOutputPage::UnitLabel(int index) const {
    switch (index) {
    case 1:
        return ui->L1;
    case 2:
        return ui->L2;
    case 3:
        return ui->L3;
    default:
        return nullptr;
    }
}
