#include "pages/ExtendedPage.h"

#include "ui_ExtendedPage.h"

#include "model/CellText.h"
#include "model/RegisterMap.h"
#include "model/RegisterMapBitFields.h"
#include "pages/PageCells.h"
#include "widgets/EditWidth.h"
#include "widgets/RadioGroup.h"

namespace {
// A signed 32-bit value in decimal fits in eleven characters.
constexpr int kRegisterChars = 11;
constexpr int kSmallChars = 6;
constexpr int kFactoryNumberChars = 8;

} // namespace

TExtendedPage::TExtendedPage(klt::PageHost& host, QWidget* parent)
    : klt::ParameterPage(host, parent), ui(std::make_unique<Ui::TExtendedPage>()) {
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

QString TExtendedPage::FactoryNumberText(std::int32_t factoryNumber) {
    // The zeros go in front of everything, a minus sign included: -12 reads "00000-12". The
    // sensor never carries a negative number; this only keeps a damaged one recognisable.
    QString text = klt::DecimalText(factoryNumber);
    if (text.size() < kFactoryNumberChars)
        text.prepend(QString(kFactoryNumberChars - text.size(), QLatin1Char('0')));
    return text;
}

void TExtendedPage::ShowValues(const klt::ParameterImageCells& cells) {
    using namespace klt;
    const RegisterCell& factory = cells[FactoryNumberReg];
    ShowCell(ui->FactoryNumber, factory, FactoryNumberText(factory.value));
    ShowCell(ui->Length, cells[LengthReg], DecimalText(cells[LengthReg].value));
    ShowCell(ui->CycleTime, cells[CycleTimeReg], QString::fromStdString(FormatCell(cells, CycleTimeReg)));

    const RegisterCell& setup = cells[SensorSetupReg];
    ui->ChargepumpSettings->setEnabled(setup.valid);
    if (setup.valid) {
        // A pattern that is none of the three codes leaves the selection as it was.
        if (const auto stage = ChargePumpIndex(setup.value))
            ui->ChargepumpSettings->setItemIndex(*stage);
    }

    ShowCell(ui->UltrasonicSpeed, cells[UltrasonicSpeedReg], DecimalText(cells[UltrasonicSpeedReg].value));
    ShowCell(ui->Offset, cells[OffsetReg], DecimalText(cells[OffsetReg].value));
    ShowCell(ui->VWindow, setup, DecimalText(VWindowShown(setup.value)));
}

void TExtendedPage::ShowLateValues(const klt::ParameterImageCells& cells) {
    klt::ShowCell(ui->EditMACAddressH, cells[klt::MacHighCell],
                  klt::DecimalText(cells[klt::MacHighCell].value));
    klt::ShowCell(ui->EditMACAddressL, cells[klt::MacLowCell],
                  klt::DecimalText(cells[klt::MacLowCell].value));
}
