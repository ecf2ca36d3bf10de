#include "pages/ExtendedPage.h"

#include "ui_ExtendedPage.h"

#include "i18n/FactoryTexts.h"
#include "model/CellText.h"
#include "model/NumberFormat.h"
#include "model/RegisterMap.h"
#include "model/RegisterMapBitFields.h"
#include "model/RegisterMapCodecs.h"
#include "model/SpecialAddresses.h"
#include "pages/CellEdits.h"
#include "pages/Editing.h"
#include "pages/PageCells.h"
#include "widgets/EditWidth.h"
#include "widgets/EditedMark.h"
#include "widgets/FieldExit.h"
#include "widgets/RadioGroup.h"

#include <utility>

namespace {
// A signed 32-bit value in decimal fits in eleven characters.
constexpr int kRegisterChars = 11;
constexpr int kSmallChars = 6;

namespace factoryTexts = klt::i18n::factory;

QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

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
    // Nothing would write what the user typed into the low part of the MAC address; it only
    // shows what the sensor holds.
    ui->EditMACAddressL->setReadOnly(true);

    klt::BindEdit(
        host_, ui->FactoryNumber, [this] { OnEditFactoryNumber(); }, [this] { OnChangeFactoryNumber(); });
    klt::BindEdit(
        host_, ui->Length, [this] { OnEditLength(); }, [this] { OnChangeLength(); });
    klt::BindEdit(
        host_, ui->CycleTime, [this] { OnEditCycleTime(); }, [this] { OnChangeCycleTime(); });
    klt::BindEdit(
        host_, ui->UltrasonicSpeed, [this] { OnEditUltrasonicSpeed(); },
        [this] { OnChangeUltrasonicSpeed(); });
    klt::BindEdit(
        host_, ui->Offset, [this] { OnEditOffset(); }, [this] { OnChangeOffset(); });
    klt::BindEdit(
        host_, ui->VWindow, [this] { OnEditVWindow(); }, [this] { OnChangeVWindow(); });
    klt::BindEdit(
        host_, ui->EditMACAddressH, [this] { OnEditMACAddressH(); }, [this] { OnChangeMACAddressH(); });
    connect(ui->ChargepumpSettings, &TRadioGroup::selectionChanged, this, &TExtendedPage::OnChangeChargepump);
    connect(ui->ReadFactorySettingsButton, &QPushButton::clicked, this,
            &TExtendedPage::ReadFactorySettingsClicked);
    connect(ui->WriteFactorySettings, &QPushButton::clicked, this,
            &TExtendedPage::WriteFactorySettingsClicked);
}

TExtendedPage::~TExtendedPage() = default;

void TExtendedPage::SetShownFunction(int number, const klt::FunctionShown& shown) {
    if (number == 1 || number == 2)
        shownFunctions_[number - 1] = shown;
}

void TExtendedPage::ShowValues(const klt::ParameterImageCells& cells) {
    using namespace klt;
    const RegisterCell& factory = cells[FactoryNumberReg];
    ShowCell(ui->FactoryNumber, factory, ToQString(FormatZeroFilledFactoryNumber(factory.value)));
    ShowCell(ui->Length, cells[LengthReg], ToQString(FormatCell(cells, LengthReg)));
    ShowCell(ui->CycleTime, cells[CycleTimeReg], ToQString(FormatCell(cells, CycleTimeReg)));

    const RegisterCell& setup = cells[SensorSetupReg];
    ui->ChargepumpSettings->setEnabled(setup.valid);
    if (setup.valid) {
        // A pattern that is none of the three codes leaves the selection as it was.
        if (const auto stage = ChargePumpIndex(setup.value))
            ui->ChargepumpSettings->setItemIndex(*stage);
    }

    ShowCell(ui->UltrasonicSpeed, cells[UltrasonicSpeedReg],
             ToQString(FormatCell(cells, UltrasonicSpeedReg)));
    ShowCell(ui->Offset, cells[OffsetReg], ToQString(FormatCell(cells, OffsetReg)));
    ShowCell(ui->VWindow, setup, DecimalText(VWindowShown(setup.value)));
}

void TExtendedPage::ShowLateValues(const klt::ParameterImageCells& cells) {
    using namespace klt;
    ShowCell(ui->EditMACAddressH, cells[MacHighCell], ToQString(FormatCell(cells, MacHighCell)));
    ShowCell(ui->EditMACAddressL, cells[MacLowCell], ToQString(FormatCell(cells, MacLowCell)));
}

// --- change processing

std::optional<std::int32_t> TExtendedPage::TypedCell(QLineEdit* field, int cell,
                                                     const klt::i18n::Text& message) {
    using namespace klt;
    const auto value = ParseCell(ImageOrBlank(host_), cell, TextOf(field));
    if (!JudgeTyping(host_, field, value.has_value(), message) || host_.UpdatingControls() ||
        !EditedImage(host_) || !MayWrite(field))
        return std::nullopt;
    return value;
}

void TExtendedPage::OnEditFactoryNumber() {
    using namespace klt;
    // The page shows a negative number as "00000-12", which only the zero-filled reading
    // takes for the number it shows.
    const auto typed = ParseZeroFilledFactoryNumber(TextOf(ui->FactoryNumber));
    ParameterImageCells* image = EditedImage(host_);
    if (!JudgeTyping(host_, ui->FactoryNumber, typed.has_value(), factoryTexts::kBadFactoryNumber) ||
        host_.UpdatingControls() || !image || !MayWrite(ui->FactoryNumber))
        return;
    const std::int32_t number = *typed;
    (*image)[FactoryNumberReg].value = number;
    // The next poll reads this number back and must know the sensor as the same one.
    host_.RememberFactoryNumber(number);
    MarkEdited(ui->FactoryNumber);
    WriteCellAndReport(host_, FactoryNumberReg, "factory number");
}

void TExtendedPage::OnEditLength() {
    using namespace klt;
    const auto typed = TypedCell(ui->Length, LengthReg, factoryTexts::kBadLength);
    if (!typed)
        return;
    const std::int32_t length = *typed;
    ParameterImageCells* image = EditedImage(host_);
    (*image)[LengthReg].value = length;
    MarkEdited(ui->Length);
    PutText(ui->CycleTime, DecimalText(DefaultCycleTimeMicroseconds(length)), [this] { OnEditCycleTime(); });
    SelectChargePump(DefaultChargePumpIndex(length));
    // The length goes last, so that a sensor that holds it also holds its defaults.
    WriteCellAndReport(host_, LengthReg, "length");
}

void TExtendedPage::OnEditCycleTime() {
    using namespace klt;
    const auto typed = TypedCell(ui->CycleTime, CycleTimeReg, factoryTexts::kBadCycleTime);
    if (!typed)
        return;
    const std::int32_t cycleTime = *typed;
    ParameterImageCells* image = EditedImage(host_);
    (*image)[CycleTimeReg].value = cycleTime;
    MarkEdited(ui->CycleTime);
    (*image)[SensorSetupReg].value = ClearedForCycleTime((*image)[SensorSetupReg].value);
    // A cycle time of 0 has no window of its own: the one shown is put back into the bits.
    if (const auto window = DefaultVWindow(cycleTime))
        PutText(ui->VWindow, DecimalText(*window), [this] { OnEditVWindow(); });
    else
        OnEditVWindow();
    WriteCellAndReport(host_, CycleTimeReg, "cycle time");
}

void TExtendedPage::SelectChargePump(int index) {
    if (ui->ChargepumpSettings->itemIndex() == index)
        OnChangeChargepump(index);
    else
        ui->ChargepumpSettings->setItemIndex(index);
}

void TExtendedPage::OnChangeChargepump(int index) {
    using namespace klt;
    ParameterImageCells* image = EditedImage(host_);
    if (host_.UpdatingControls() || !image)
        return;
    (*image)[SensorSetupReg].value = WithChargePump((*image)[SensorSetupReg].value, index);
    MarkEdited(ui->ChargepumpSettings);
    WriteCellAndReport(host_, SensorSetupReg, "charge pump");
}

void TExtendedPage::EditPlainRegister(QLineEdit* field, int reg, const klt::i18n::Text& message,
                                      const char* who) {
    using namespace klt;
    const auto typed = TypedCell(field, reg, message);
    if (!typed)
        return;
    (*EditedImage(host_))[static_cast<std::size_t>(reg)].value = *typed;
    MarkEdited(field);
    WriteCellAndReport(host_, reg, who);
}

void TExtendedPage::OnEditUltrasonicSpeed() {
    EditPlainRegister(ui->UltrasonicSpeed, klt::UltrasonicSpeedReg, factoryTexts::kBadUltrasonicSpeed,
                      "ultrasonic speed");
}

void TExtendedPage::OnEditOffset() {
    EditPlainRegister(ui->Offset, klt::OffsetReg, factoryTexts::kBadOffset, "offset");
}

void TExtendedPage::OnEditVWindow() {
    using namespace klt;
    const auto typed = TypedCell(ui->VWindow, SensorSetupReg, factoryTexts::kBadVWindow);
    if (!typed)
        return;
    ParameterImageCells* image = EditedImage(host_);
    RegisterCell& setup = (*image)[SensorSetupReg];
    const double oldWindow = WholeVelocityWindow((*image)[CycleTimeReg].value, setup.value);
    setup.value = WithVWindow(setup.value, *typed);

    // A velocity function keeps the speeds the user sees; its registers count in the new
    // window's whole microseconds. Only the image changes: the sensor gets them with the
    // next edit of that function or a bulk write. A point whose field holds no number keeps
    // the speed its register held, as that field writes nothing until it does.
    const double window = WholeVelocityWindow((*image)[CycleTimeReg].value, setup.value);
    for (const Channel channel : {Channel::One, Channel::Two}) {
        const FunctionShown& shown = shownFunctions_[channel == Channel::Two ? 1 : 0];
        if (shown.kind != VelocityKind && shown.kind != AbsVelocityKind)
            continue;
        const ChannelRegisters regs = RegistersOf(channel);
        for (const auto& [reg, text] : {std::pair{regs.start, shown.start}, std::pair{regs.end, shown.end}}) {
            std::int32_t& value = (*image)[static_cast<std::size_t>(reg)].value;
            const double speed =
                ParseNumber(text.toStdString()).value_or(ShownFunctionValue(shown.kind, value, oldWindow));
            value = FunctionRegisterValue(shown.kind, speed, window);
        }
    }

    MarkEdited(ui->VWindow);
    WriteCellAndReport(host_, SensorSetupReg, "velocity window");
}

void TExtendedPage::OnEditMACAddressH() {
    using namespace klt;
    const auto typed = TypedCell(ui->EditMACAddressH, MacHighCell, factoryTexts::kBadMacAddress);
    if (!typed)
        return;
    RegisterCell& mac = (*EditedImage(host_))[MacHighCell];
    mac.value = *typed;
    MarkEdited(ui->EditMACAddressH);
    // Written through its special address; the cell stays as valid as the last read made it.
    WriteAndReport(host_, MacHighAddress, mac.value, "MAC address");
}

// --- exit checks

void TExtendedPage::CheckCellText(QLineEdit* field, int cell, const klt::i18n::Text& message) {
    const bool valid = klt::ParseCell(klt::ImageOrBlank(host_), cell, klt::TextOf(field)).has_value();
    klt::JudgeEntry(host_, field, valid, message);
}

void TExtendedPage::OnChangeFactoryNumber() {
    if (!host_.SensorConnected() || host_.UpdatingControls())
        return;
    const auto number = klt::ParseZeroFilledFactoryNumber(klt::TextOf(ui->FactoryNumber));
    klt::JudgeEntry(host_, ui->FactoryNumber, number.has_value(), factoryTexts::kBadFactoryNumber);
    // The number reads as the sensor's eight digits; its change processing writes the same
    // value once more.
    if (number)
        ui->FactoryNumber->setText(ToQString(klt::FormatZeroFilledFactoryNumber(*number)));
}

void TExtendedPage::OnChangeLength() {
    CheckCellText(ui->Length, klt::LengthReg, factoryTexts::kBadLength);
}

void TExtendedPage::OnChangeCycleTime() {
    CheckCellText(ui->CycleTime, klt::CycleTimeReg, factoryTexts::kBadCycleTime);
}

void TExtendedPage::OnChangeUltrasonicSpeed() {
    CheckCellText(ui->UltrasonicSpeed, klt::UltrasonicSpeedReg, factoryTexts::kBadUltrasonicSpeed);
}

void TExtendedPage::OnChangeOffset() {
    CheckCellText(ui->Offset, klt::OffsetReg, factoryTexts::kBadOffset);
}

void TExtendedPage::OnChangeVWindow() {
    CheckCellText(ui->VWindow, klt::SensorSetupReg, factoryTexts::kBadVWindow);
}

void TExtendedPage::OnChangeMACAddressH() {
    CheckCellText(ui->EditMACAddressH, klt::MacHighCell, factoryTexts::kBadMacAddress);
}
