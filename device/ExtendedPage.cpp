#include "device/ExtendedPage.h"

#include "ui_ExtendedPage.h"

#include "app/EditWidth.h"
#include "app/RadioGroup.h"

namespace {
// A signed 32-bit value in decimal fits in eleven characters.
constexpr int kRegisterChars = 11;
constexpr int kSmallChars = 6;
} // namespace

TExtendedPage::TExtendedPage(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TExtendedPage>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TabSheet1"));
    for (QLineEdit* edit : {ui->FactoryNumber, ui->Length, ui->CycleTime, ui->UltrasonicSpeed, ui->Offset,
                            ui->EditMACAddressH, ui->EditMACAddressL})
        klt::SetEditWidthInChars(edit, kRegisterChars);
    klt::SetEditWidthInChars(ui->VWindow, kSmallChars);
    // The charge pump follows the length it depends on, before the cycle time.
    ui->ChargepumpSettings->PlaceInTabOrderAfter(ui->Length);
}

TExtendedPage::~TExtendedPage() = default;
