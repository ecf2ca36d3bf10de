#include "pages/OutputPage.h"

#include "ui_OutputPage.h"

#include "i18n/EditingTexts.h"
#include "model/NumberFormat.h"
#include "model/RegisterMapBitFields.h"
#include "model/RegisterMapCodecs.h"
#include "pages/CellEdits.h"
#include "pages/Editing.h"
#include "widgets/EditWidth.h"
#include "widgets/EditedMark.h"
#include "widgets/FieldExit.h"
#include "widgets/PageNaming.h"
#include "widgets/RadioGroup.h"

#include <initializer_list>
#include <optional>

namespace {
// Output values are whole mV or µA: "-10000" at most, with a little room to spare.
constexpr int kOutputValueChars = 8;
} // namespace

TOutputPage::TOutputPage(klt::PageHost& host, int number, QWidget* parent)
    : klt::ParameterPage(host, parent), ui(std::make_unique<Ui::TOutputPage>()), number_(number) {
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
        klt::SetEditWidthInChars(edit, kOutputValueChars);

    connect(ui->Select, &TRadioGroup::selectionChanged, this, &TOutputPage::SelectClick);
    klt::BindEdit(
        host_, ui->StartOut, [this] { OnEditOutputStartOut(); }, [this] { OnChangeOutputStartOut(); });
    klt::BindEdit(
        host_, ui->EndOut, [this] { OnEditOutputEndOut(); }, [this] { OnChangeOutputEndOut(); });
    klt::BindEdit(
        host_, ui->GlobErr, [this] { OnEditOutputGlobalError(); }, [this] { OnChangeOutputGlobalError(); });
}

TOutputPage::~TOutputPage() = default;

klt::Channel TOutputPage::Channel() const {
    return number_ == 2 ? klt::Channel::Two : klt::Channel::One;
}

TRadioGroup* TOutputPage::Select() const {
    return ui->Select;
}
QLineEdit* TOutputPage::FunctionDescription() const {
    return ui->Function;
}
QLineEdit* TOutputPage::StartOut() const {
    return ui->StartOut;
}
QLineEdit* TOutputPage::EndOut() const {
    return ui->EndOut;
}
QLineEdit* TOutputPage::GlobErr() const {
    return ui->GlobErr;
}

namespace {

bool AllValid(const klt::ParameterImageCells& cells, std::initializer_list<int> numbers) {
    for (int number : numbers)
        if (!cells[static_cast<std::size_t>(number)].valid)
            return false;
    return true;
}

std::int32_t ValueOf(const klt::ParameterImageCells& cells, int number) {
    return cells[static_cast<std::size_t>(number)].value;
}

// Output values are whole mV or µA; decoded in 64 bits, since a damaged range can reach far
// beyond 32 bits and must still show what the sensor holds.
QString OutputText(std::int64_t value) {
    return QString::fromStdString(klt::FormatGeneral(static_cast<double>(value)));
}

} // namespace

void TOutputPage::ShowValues(const klt::ParameterImageCells& cells) {
    const auto regs = klt::RegistersOf(Channel());

    if (cells[static_cast<std::size_t>(regs.setup)].valid) {
        ui->Select->setEnabled(true);
        ui->Select->setItemIndex(klt::OutputFunctionIndex(ValueOf(cells, regs.setup)));
    } else {
        ui->Select->setEnabled(false);
    }

    const int selected = ui->Select->itemIndex();
    ui->Function->setText(Described(selected));

    if (!AllValid(cells, {regs.outputStart, regs.dacMin, regs.dacMax})) {
        ui->StartOut->setEnabled(false);
        ui->EndOut->setEnabled(false);
        return;
    }
    const std::int32_t dacMin = ValueOf(cells, regs.dacMin);
    const std::int32_t dacMax = ValueOf(cells, regs.dacMax);
    ui->StartOut->setEnabled(true);
    klt::ShowFieldText(ui->StartOut,
                       OutputText(klt::DecodeFraction(ValueOf(cells, regs.outputStart), dacMin, dacMax)));

    // The end is the start as the user reads it plus the span, so that the two fields always
    // differ by exactly the span the sensor holds; a start typed over it does not count yet.
    bool isNumber = false;
    std::int64_t shownStart = klt::ShownText(ui->StartOut).toLongLong(&isNumber);
    if (!isNumber)
        shownStart = 0;
    ui->EndOut->setEnabled(true);
    klt::ShowFieldText(
        ui->EndOut, OutputText(klt::DecodeEnd(shownStart, ValueOf(cells, regs.outputSpan), dacMin, dacMax)));
}

void TOutputPage::ShowLateValues(const klt::ParameterImageCells& cells) {
    const auto regs = klt::RegistersOf(Channel());
    if (!AllValid(cells, {regs.outputStart, regs.dacMin, regs.dacMax, regs.error})) {
        ui->GlobErr->setEnabled(false);
        return;
    }
    ui->GlobErr->setEnabled(true);
    klt::ShowFieldText(ui->GlobErr,
                       OutputText(klt::DecodeFraction(ValueOf(cells, regs.error), ValueOf(cells, regs.dacMin),
                                                      ValueOf(cells, regs.dacMax))));
}

void TOutputPage::SetFunctionDescription(int number, const QString& description) {
    if (number != 1 && number != 2)
        return;
    functionDescriptions_[number - 1] = description;
    if (ui->Select->itemIndex() == number - 1)
        ui->Function->setText(description);
}

QString TOutputPage::Described(int selected) const {
    return selected == 0 || selected == 1 ? functionDescriptions_[selected] : QString();
}

void TOutputPage::SetUnit(const QString& unit) {
    for (QLabel* label : {ui->L1, ui->L2, ui->L3})
        label->setText(unit);
}

namespace {

// Output values are whole mV or µA; nothing else is a value.
std::optional<std::int32_t> TypedValue(const QLineEdit* field) {
    return klt::ParseInteger(field->text().toStdString());
}

std::optional<std::int32_t> ShownValue(const QLineEdit* field) {
    return klt::ParseInteger(klt::ShownText(field).toStdString());
}

bool IsWholeNumber(const QLineEdit* field) {
    return TypedValue(field).has_value();
}

} // namespace

void TOutputPage::SelectClick(int index) {
    if (host_.UpdatingControls())
        return;
    klt::MarkEdited(ui->Select);
    ui->Function->setText(Described(index));
    const int setup = klt::RegistersOf(Channel()).setup;
    klt::WriteEdit(host_, "output function",
                   [setup, index](klt::ParameterImageCells& cells) {
                       auto& cell = cells[static_cast<std::size_t>(setup)];
                       cell.value = klt::WithOutputFunction(cell.value, index);
                   },
                   {setup});
}

void TOutputPage::OnEditOutputStartOut() {
    EditRange(ui->StartOut);
}

void TOutputPage::OnEditOutputEndOut() {
    EditRange(ui->EndOut);
}

void TOutputPage::EditRange(QLineEdit* edited) {
    const bool valid =
        klt::JudgeTyping(host_, edited, IsWholeNumber(edited),
                         edited == ui->EndOut ? klt::i18n::kInvalidEndValue : klt::i18n::kInvalidStartValue);
    if (host_.UpdatingControls() || !valid || !klt::MayWrite(edited))
        return;
    // Start and end go to the sensor as one range: while the other field holds no value, the
    // range waits for it, and that field's own mark shows why. Typing in the other field that
    // is not committed yet is not part of the range.
    QLineEdit* other = edited == ui->StartOut ? ui->EndOut : ui->StartOut;
    const auto start = edited == ui->StartOut ? TypedValue(edited) : ShownValue(other);
    const auto end = edited == ui->EndOut ? TypedValue(edited) : ShownValue(other);
    if (!start || !end)
        return;
    klt::MarkEdited(edited);
    klt::WriteEdit(host_, klt::OutputRangeEdit(Channel(), *start, *end));
}

void TOutputPage::OnEditOutputGlobalError() {
    const auto error = TypedValue(ui->GlobErr);
    if (!klt::JudgeTyping(host_, ui->GlobErr, error.has_value(), klt::i18n::kInvalidErrorValue) ||
        host_.UpdatingControls() || !klt::MayWrite(ui->GlobErr))
        return;
    klt::MarkEdited(ui->GlobErr);
    klt::WriteEdit(host_, klt::OutputErrorEdit(Channel(), *error));
}

void TOutputPage::OnChangeOutputStartOut() {
    klt::JudgeEntry(host_, ui->StartOut, IsWholeNumber(ui->StartOut), klt::i18n::kInvalidStartValue);
}

void TOutputPage::OnChangeOutputEndOut() {
    klt::JudgeEntry(host_, ui->EndOut, IsWholeNumber(ui->EndOut), klt::i18n::kInvalidEndValue);
}

void TOutputPage::OnChangeOutputGlobalError() {
    klt::JudgeEntry(host_, ui->GlobErr, IsWholeNumber(ui->GlobErr), klt::i18n::kInvalidErrorValue);
}

void TOutputPage::RerunEdits() {
    OnEditOutputStartOut();
    OnEditOutputEndOut();
    OnEditOutputGlobalError();
}
