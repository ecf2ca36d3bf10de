#include "pages/FunctionPage.h"

#include "ui_FunctionPage.h"

#include "i18n/EditingTexts.h"
#include "link/LinkOwner.h"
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
#include "widgets/Messages.h"
#include "widgets/PageNaming.h"
#include "widgets/RadioGroup.h"
#include "widgets/WaitCursor.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalBlocker>

#include <memory>
#include <optional>

namespace {
// Room for a point such as "-12345.000".
constexpr int kPointChars = 10;
// The box wants a breath before and after reading the magnet, as between any two requests of
// a longer exchange.
constexpr std::uint32_t kMagnetPauseMs = 20;
} // namespace

TFunctionPage::TFunctionPage(klt::PageHost& host, int number, QWidget* parent)
    : klt::ParameterPage(host, parent), ui(std::make_unique<Ui::TFunctionPage>()), number_(number) {
    ui->setupUi(this);
    const QString prefix = QStringLiteral("Function%1").arg(number);
    klt::PrefixControlNames(this, prefix);
    setObjectName(prefix);
    klt::SetEditWidthInChars(ui->MinPosition, kPointChars);
    klt::SetEditWidthInChars(ui->MaxPosition, kPointChars);

    klt::BindEdit(
        host_, ui->MinPosition, [this] { OnEditFunctionMin(); }, [this] { OnChangeFunctionMin(); });
    klt::BindEdit(
        host_, ui->MaxPosition, [this] { OnEditFunctionMax(); }, [this] { OnChangeFunctionMax(); });
    connect(ui->GetMag1, &QPushButton::clicked, this, &TFunctionPage::GetMag1Click);
    connect(ui->GetMag2, &QPushButton::clicked, this, &TFunctionPage::GetMag2Click);
    connect(ui->Function, &TRadioGroup::selectionChanged, this, &TFunctionPage::FunctionClick);
    connect(ui->Source, &TRadioGroup::selectionChanged, this, &TFunctionPage::SourceClick);
    // After the handlers above, so that whoever listens sees the page as the edit left it.
    for (TRadioGroup* group : {ui->Function, ui->Source})
        connect(group, &TRadioGroup::selectionChanged, this, &TFunctionPage::Announce);
    for (QLineEdit* point : {ui->MinPosition, ui->MaxPosition})
        connect(point, &QLineEdit::textChanged, this, &TFunctionPage::Announce);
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
    // The groups' items may be in another language since the last announcement.
    Announce();
}

QString TFunctionPage::Description() const {
    return SelectedItemText(ui->Function) + QLatin1Char(' ') + SelectedItemText(ui->Source);
}

void TFunctionPage::Announce() {
    emit Described(number_, Description());
    emit Shown(number_, klt::FunctionShown{ui->Function->itemIndex(), ui->MinPosition->text(),
                                           ui->MaxPosition->text()});
}

void TFunctionPage::OnEditFunctionMin() {
    EditPoint(ui->MinPosition, false);
}

void TFunctionPage::OnEditFunctionMax() {
    EditPoint(ui->MaxPosition, true);
}

namespace {

// A point is a number of mm (or of the kind's unit) with at most one decimal point, and
// without it a whole number the sensor's register can hold.
bool IsPoint(const QString& text) {
    QString digits = text;
    digits.remove(QLatin1Char('.'));
    return klt::ParseInteger(digits.toStdString()).has_value() &&
           klt::ParseNumber(text.toStdString()).has_value();
}

} // namespace

void TFunctionPage::EditPoint(QLineEdit* field, bool endPoint) {
    // The user's text is tidied before it is judged; the program's needs no tidying.
    const bool typed = !host_.UpdatingControls();
    const double shown = typed ? ReadNumberField(field) : 0.0;
    if (!klt::JudgeTyping(host_, field, IsPoint(field->text()), klt::i18n::kInvalidPosition) || !typed ||
        !klt::MayWrite(field))
        return;
    klt::MarkEdited(field);
    const auto channel = number_ == 2 ? klt::Channel::Two : klt::Channel::One;
    klt::WriteEdit(host_, klt::FunctionPointEdit(channel, endPoint, ui->Function->itemIndex(), shown));
}

double TFunctionPage::ReadNumberField(QLineEdit* field) {
    int caret = field->cursorPosition();
    QString text = field->text();
    // A German keyboard types a comma where the sensor's numbers have their point.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    while (text.count(QLatin1Char('.')) > 1) {
        QApplication::beep();
        // The point just typed sits before the caret. A pasted text ("1.2.3") leaves the caret
        // after a digit instead; the first point then stays and the later ones go.
        if (caret > 0 && caret <= text.size() && text[caret - 1] == QLatin1Char('.')) {
            text.remove(caret - 1, 1);
            --caret;
        } else {
            const qsizetype surplus = text.lastIndexOf(QLatin1Char('.'));
            text.remove(surplus, 1);
            if (surplus < caret)
                --caret;
        }
    }
    if (text != field->text()) {
        // Putting the tidied text back is no edit of the user's: it must not come back here.
        const QSignalBlocker quiet(field);
        field->setText(text);
    }
    field->setCursorPosition(caret);
    return klt::NumberOrZero(text.toStdString());
}

void TFunctionPage::OnChangeFunctionMin() {
    CheckPoint(ui->MinPosition);
}

void TFunctionPage::OnChangeFunctionMax() {
    CheckPoint(ui->MaxPosition);
}

void TFunctionPage::CheckPoint(QLineEdit* field) {
    klt::JudgeEntry(host_, field, IsPoint(field->text()), klt::i18n::kInvalidPosition);
}

void TFunctionPage::GetMag1Click() {
    TakeMagnetPosition(ui->MinPosition);
}

void TFunctionPage::GetMag2Click() {
    TakeMagnetPosition(ui->MaxPosition);
}

std::uint8_t TFunctionPage::MagnetAddress() const {
    // Only function 1 can follow magnet 2; function 2 always reads magnet 1, whatever its
    // source group says.
    constexpr int magnet2Item = 1;
    return number_ == 1 && ui->Source->itemIndex() == magnet2Item ? klt::Magnet2Address : klt::Magnet1Address;
}

void TFunctionPage::TakeMagnetPosition(QLineEdit* field) {
    // Three exchanges in a row (the read here, then the point and its gain): no poll between.
    host_.PausePolling();
    klt::WaitCursor hourglass;
    const std::uint8_t address = MagnetAddress();
    // Shared with the work: the window may stop waiting for it (the program is told to end)
    // while it still runs on the connection's thread.
    const auto read = std::make_shared<std::optional<std::int32_t>>();
    host_.Run("magnet position", [read, address](klt::Connection& connection) {
        if (const auto session = connection.Link().Begin("magnet position")) {
            session->LinkClock().sleep(kMagnetPauseMs);
            klt::RegisterCell magnet;
            if (session->ReadRegister(address, magnet)) {
                session->LinkClock().sleep(kMagnetPauseMs);
                *read = magnet.value;
            }
        }
    });
    const std::optional<std::int32_t> position = *read;
    hourglass.release();
    if (position) {
        // The new text writes the point through the field's own change handler.
        const double shown = klt::ShownFunctionValue(klt::PositionKind, *position, 0.0);
        field->setText(QString::fromStdString(klt::FormatGeneral(shown, klt::kMagnetPositionDigits)));
    } else {
        const std::uint8_t language = host_.Language();
        klt::Messages::ok(window(), klt::i18n::Tr(klt::i18n::kCannotReadPosition, language),
                          klt::i18n::Tr(klt::i18n::kErrorTitle, language), QMessageBox::Critical);
    }
    host_.ResumePolling();
}

void TFunctionPage::FunctionClick() {}

void TFunctionPage::SourceClick() {
    if (number_ != 1 || host_.UpdatingControls())
        return;
    klt::MarkEdited(ui->Source);
    const int source = ui->Source->itemIndex();
    klt::WriteEdit(
        host_, "magnet source",
        [source](klt::ParameterImageCells& cells) {
            cells[klt::Channel1SetupReg].value =
                klt::WithMagnetSource(cells[klt::Channel1SetupReg].value, source);
        },
        {klt::Channel1SetupReg}, [this] { emit SourceWritten(); });
}
