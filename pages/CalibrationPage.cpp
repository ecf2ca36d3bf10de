#include "pages/CalibrationPage.h"

#include "ui_CalibrationPage.h"

#include "i18n/EditingTexts.h"
#include "i18n/FactoryTexts.h"
#include "link/LinkOwner.h"
#include "model/CellText.h"
#include "model/NumberFormat.h"
#include "model/RegisterMap.h"
#include "model/RegisterMapBitFields.h"
#include "model/RegisterMapCodecs.h"
#include "pages/CellEdits.h"
#include "pages/Editing.h"
#include "pages/PageCells.h"
#include "widgets/EditWidth.h"
#include "widgets/EditedMark.h"
#include "widgets/FieldExit.h"
#include "widgets/Messages.h"
#include "widgets/WaitCursor.h"

namespace {
// Calibration values are whole mV or µA, DAC codes at most 65535.
constexpr int kCalibrationValueChars = 7;
// The usual light 3-D colour is about 5 % darker than the button face.
constexpr int kLight3dShade = 105;

namespace factoryTexts = klt::i18n::factory;

klt::Channel ChannelOf(int number) {
    return number == 2 ? klt::Channel::Two : klt::Channel::One;
}

} // namespace

TCalibrationPage::TCalibrationPage(klt::PageHost& host, QWidget* parent)
    : klt::ParameterPage(host, parent), ui(std::make_unique<Ui::TCalibrationPage>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Calibration"));
    // The DAC code fields hold no sensor value, only what the user wants sent: the light
    // shade of a 3-D edge, a touch below the button face, keeps them apart from the
    // calibration values without looking disabled.
    for (QLineEdit* edit : {ui->DAC1Val, ui->DAC2Val}) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button).darker(kLight3dShade));
        edit->setPalette(palette);
    }
    for (QLineEdit* edit : {ui->MinOut1, ui->DAC1Val, ui->MaxOut1, ui->MinOut2, ui->DAC2Val, ui->MaxOut2})
        klt::SetEditWidthInChars(edit, kCalibrationValueChars);

    // Only the user's choice counts; a selection made by the program runs nothing.
    connect(ui->Hardware1, &QComboBox::activated, this, &TCalibrationPage::OnChangeHardware1);
    connect(ui->Hardware2, &QComboBox::activated, this, &TCalibrationPage::OnChangeHardware2);
    klt::BindEdit(
        host_, ui->MinOut1, [this] { OnEditMinOut1(); }, [this] { OnChangeMinOut1(); });
    klt::BindEdit(
        host_, ui->MaxOut1, [this] { OnEditMaxOut1(); }, [this] { OnChangeMaxOut1(); });
    klt::BindEdit(
        host_, ui->MinOut2, [this] { OnEditMinOut2(); }, [this] { OnChangeMinOut2(); });
    klt::BindEdit(
        host_, ui->MaxOut2, [this] { OnEditMaxOut2(); }, [this] { OnChangeMaxOut2(); });
    connect(ui->SetMinDAC1, &QPushButton::clicked, this, &TCalibrationPage::SetMinDAC1Click);
    connect(ui->SetMaxDAC1, &QPushButton::clicked, this, &TCalibrationPage::SetMaxDAC1Click);
    connect(ui->SetDAC1, &QPushButton::clicked, this, &TCalibrationPage::SetDAC1Click);
    connect(ui->SetMinDAC2, &QPushButton::clicked, this, &TCalibrationPage::SetMinDAC2Click);
    connect(ui->SetMaxDAC2, &QPushButton::clicked, this, &TCalibrationPage::SetMaxDAC2Click);
    connect(ui->SetDAC2, &QPushButton::clicked, this, &TCalibrationPage::SetDAC2Click);
}

TCalibrationPage::~TCalibrationPage() = default;

QComboBox* TCalibrationPage::Hardware(int number) const {
    return number == 1 ? ui->Hardware1 : number == 2 ? ui->Hardware2 : nullptr;
}

void TCalibrationPage::ShowValues(const klt::ParameterImageCells& cells) {
    using namespace klt;
    const RegisterCell& setup = cells[SensorSetupReg];
    for (int number = 1; number <= 2; ++number) {
        QComboBox* hardware = Hardware(number);
        hardware->setEnabled(setup.valid);
        if (!setup.valid)
            continue;
        // Codes 0 and 6 to 15 are no item: the list then shows no selection at all.
        hardware->setCurrentIndex(OutputTypeIndex(setup.value, ChannelOf(number)));
        emit OutputTypeShown(number, hardware->currentIndex());
    }

    const std::pair<QLineEdit*, int> calibration[] = {{ui->MinOut1, Dac1MinReg},
                                                      {ui->MaxOut1, Dac1MaxReg},
                                                      {ui->MinOut2, Dac2MinReg},
                                                      {ui->MaxOut2, Dac2MaxReg}};
    for (const auto& [field, reg] : calibration)
        ShowCell(field, cells[static_cast<std::size_t>(reg)], QString::fromStdString(FormatCell(cells, reg)));
}

// --- output types

void TCalibrationPage::OnChangeHardware1(int index) {
    ChangeHardware(1, index);
}

void TCalibrationPage::OnChangeHardware2(int index) {
    ChangeHardware(2, index);
}

void TCalibrationPage::ChangeHardware(int channel, int index) {
    using namespace klt;
    ParameterImageCells* image = EditedImage(host_);
    if (!host_.UpdatingControls() && image) {
        RegisterCell& setup = (*image)[SensorSetupReg];
        setup.value = WithOutputType(setup.value, ChannelOf(channel), index);
        MarkEdited(Hardware(channel));
        WriteCellAndReport(host_, SensorSetupReg, "output type");
    }
    // The channel's pages follow the type whatever became of the write.
    emit OutputTypeShown(channel, index);
}

// --- calibration values

void TCalibrationPage::OnEditMinOut1() {
    EditCalibration(ui->MinOut1, klt::Dac1MinReg, 1, factoryTexts::kBadMinOut1);
}
void TCalibrationPage::OnEditMaxOut1() {
    EditCalibration(ui->MaxOut1, klt::Dac1MaxReg, 1, factoryTexts::kBadMaxOut1);
}
void TCalibrationPage::OnEditMinOut2() {
    EditCalibration(ui->MinOut2, klt::Dac2MinReg, 2, factoryTexts::kBadMinOut2);
}
void TCalibrationPage::OnEditMaxOut2() {
    EditCalibration(ui->MaxOut2, klt::Dac2MaxReg, 2, factoryTexts::kBadMaxOut2);
}

void TCalibrationPage::EditCalibration(QLineEdit* field, int reg, int channel,
                                       const klt::i18n::Text& message) {
    using namespace klt;
    const auto typed = ParseCell(ImageOrBlank(host_), reg, TextOf(field));
    ParameterImageCells* image = EditedImage(host_);
    if (!JudgeTyping(host_, field, typed.has_value(), message) || host_.UpdatingControls() || !image ||
        !MayWrite(field))
        return;
    (*image)[static_cast<std::size_t>(reg)].value = *typed;
    MarkEdited(field);
    // The output's start, end and error values are encoded against the new range first.
    emit RangeChanged(channel);
    // Written from the cell: encoding the output's values widened an empty range there by
    // one, and the sensor must get the range its output registers were computed with.
    WriteCellAndReport(host_, reg, "calibration");
}

void TCalibrationPage::CheckCalibration(QLineEdit* field, const klt::i18n::Text& message) {
    const int reg = field == ui->MinOut1   ? klt::Dac1MinReg
                    : field == ui->MaxOut1 ? klt::Dac1MaxReg
                    : field == ui->MinOut2 ? klt::Dac2MinReg
                                           : klt::Dac2MaxReg;
    const bool valid = klt::ParseCell(klt::ImageOrBlank(host_), reg, klt::TextOf(field)).has_value();
    klt::JudgeEntry(host_, field, valid, message);
}

void TCalibrationPage::OnChangeMinOut1() {
    CheckCalibration(ui->MinOut1, factoryTexts::kBadMinOut1);
}
void TCalibrationPage::OnChangeMaxOut1() {
    CheckCalibration(ui->MaxOut1, factoryTexts::kBadMaxOut1);
}
void TCalibrationPage::OnChangeMinOut2() {
    CheckCalibration(ui->MinOut2, factoryTexts::kBadMinOut2);
}
void TCalibrationPage::OnChangeMaxOut2() {
    CheckCalibration(ui->MaxOut2, factoryTexts::kBadMaxOut2);
}

// --- DAC commands

void TCalibrationPage::SetMinDAC1Click() {
    DriveDac(1, klt::kDacMinCode);
}
void TCalibrationPage::SetMaxDAC1Click() {
    DriveDac(1, klt::kDacMaxCode);
}
void TCalibrationPage::SetDAC1Click() {
    SetTypedDac(1, ui->DAC1Val);
}
void TCalibrationPage::SetMinDAC2Click() {
    DriveDac(2, klt::kDacMinCode);
}
void TCalibrationPage::SetMaxDAC2Click() {
    DriveDac(2, klt::kDacMaxCode);
}
void TCalibrationPage::SetDAC2Click() {
    SetTypedDac(2, ui->DAC2Val);
}

void TCalibrationPage::SetTypedDac(int channel, QLineEdit* codeField) {
    const auto typed = klt::ParseInteger(klt::TextOf(codeField));
    if (!typed) {
        // Nothing is sent and the poll goes on: the user only has to correct the code.
        const std::uint8_t language = host_.Language();
        klt::Messages::ok(this, klt::i18n::Tr(factoryTexts::kBadDacCode, language).arg(codeField->text()),
                          klt::i18n::Tr(klt::i18n::kErrorTitle, language), QMessageBox::Critical);
        codeField->setFocus(Qt::OtherFocusReason);
        return;
    }
    DriveDac(channel, klt::DacCode(*typed));
}

void TCalibrationPage::DriveDac(int channel, std::uint16_t code) {
    host_.PausePolling();
    {
        klt::WaitCursor hourglass;
        host_.Run("DAC command", [channel, code](klt::Connection& connection) {
            // The box answers a DAC command twice and nothing here depends on either answer:
            // the user measures the output and sees for himself what it does.
            if (const auto session = connection.Link().Begin("DAC command"))
                session->SetDacOutput(static_cast<std::uint8_t>(channel), code);
        });
    }
    const std::uint8_t language = host_.Language();
    klt::Messages::ok(
        this,
        klt::i18n::Tr(channel == 1 ? factoryTexts::kSwitchToChannel2 : factoryTexts::kSwitchToChannel1,
                      language),
        klt::i18n::Tr(factoryTexts::kSwitchChannelTitle, language), QMessageBox::Information);
    host_.ResumePolling();
}
