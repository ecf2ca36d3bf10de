/*
 * Asks the user to confirm loading a parameter file into the sensor, and lets them choose which
 * values are written. ShowFile and ShowOverwriteNotice fill the file's comment, its date and a
 * warning. ShowDifferences then builds one table row per difference between the sensor's values
 * and the file's values, each row with a write check box. The keep-identity box appears only when
 * the identities differ. Each change to a box or row goes through FillDifferences: it asks
 * ChosenDownload what would be written, then rewrites the file column, the notices and the state
 * of the OK button. The filling_ flag keeps these programmatic edits out of RowChanged. After the
 * dialog is accepted, the caller reads RegistersToWrite, RowsNotWritten and KeepsIdentity.
 */
#include "app/OpenParametersForm.h"

#include "ui_OpenParametersForm.h"

#include "i18n/FileTexts.h"
#include "model/RegisterMapBitFields.h"
#include "widgets/AccessKeys.h"
#include "widgets/WindowFit.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPalette>
#include <QScrollBar>
#include <QTableWidgetItem>

#include <algorithm>
#include <cmath>

namespace fileTexts = klt::i18n::files;
using klt::i18n::Tr;

namespace {

// Table columns in display order; kColumnCount gives the column count, 4.
enum Column { kWriteColumn, kFieldColumn, kSensorColumn, kFileColumn, kColumnCount };

// The stored comment gets a few lines and scrolls inside them: the values below are what the
// user has to read before answering.
constexpr int kCommentLines = 4;

// A row counts as identity when any one of its registers is an identity register.
bool TouchesIdentity(const klt::ChoiceRow& row) {
    return std::any_of(row.registers.begin(), row.registers.end(), klt::IsIdentityRegister);
}

} // namespace

TOpenParametersForm::TOpenParametersForm(std::uint8_t language, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TOpenParametersForm>()), language_(language) {
    ui->setupUi(this);
    setWindowTitle(Tr(fileTexts::kConfirmCaption, language));
    ui->SaveDateEditLabel->setText(Tr(fileTexts::kConfirmDateLabel, language));
    ui->Label2->setText(Tr(fileTexts::kConfirmStoredText, language));
    ui->Label1->setText(Tr(fileTexts::kConfirmQuestion, language));
    ui->OKButton->setText(Tr(fileTexts::kConfirmYes, language));
    ui->CancelButton->setText(Tr(fileTexts::kConfirmNo, language));
    ui->KeepIdentity->setText(Tr(fileTexts::kKeepIdentity, language));
    ui->Differences->setColumnCount(kColumnCount);
    ui->Differences->setHorizontalHeaderLabels(
        {Tr(fileTexts::kDifferenceWrite, language), Tr(fileTexts::kDifferenceField, language),
         Tr(fileTexts::kDifferenceSensor, language), Tr(fileTexts::kDifferenceFile, language)});
    ui->Differences->horizontalHeaderItem(kWriteColumn)->setToolTip(Tr(fileTexts::kRowChoiceHint, language));
    ui->Differences->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Each column as wide as its longest text: a stretched last column would clip a long value.
    ui->Differences->horizontalHeader()->setStretchLastSection(false);
    ui->KeepIdentity->hide();
    ui->DownloadNotice->hide();
    ui->FactoryNumbers->hide();

    // Limits the comment to four lines. With line spacing 16, margins 1 and 1, a document margin
    // of 4 and a descent of 4, the height is 64 + 2 + 8 + 4 = 78 pixels.
    const QFontMetrics metrics(ui->TextEdit->font());
    const QMargins inside = ui->TextEdit->contentsMargins();
    ui->TextEdit->setMaximumHeight(kCommentLines * metrics.lineSpacing() + inside.top() + inside.bottom() +
                                   2 * int(std::ceil(ui->TextEdit->document()->documentMargin())) +
                                   metrics.descent());
    ui->TextEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    klt::AssignAccessKeys(this);
    // Room for the table of differences, and wide enough for the whole title; a small screen
    // gets a smaller window, and the table scrolls.
    resize(klt::FitToScreen(QSize(std::max(560, klt::TitleWidth(this)), 600), parent ? parent : this));
    connect(ui->KeepIdentity, &QCheckBox::toggled, this, &TOpenParametersForm::KeepIdentityToggled);
    // itemChanged also fires on the program's own edits, so RowChanged checks filling_.
    connect(ui->Differences, &QTableWidget::itemChanged, this, &TOpenParametersForm::RowChanged);
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Red that reads on the theme's ground: dark red on a light window, a light red on a
    // dark one.
    QPalette warning = ui->OverwriteNotice->palette();
    // A window colour with lightness below 0.5 counts as a dark ground.
    const bool darkGround = warning.color(QPalette::Window).lightnessF() < 0.5;
    warning.setColor(QPalette::WindowText, darkGround ? QColor(255, 120, 120) : QColor(176, 0, 0));
    ui->OverwriteNotice->setPalette(warning);
    ui->DownloadNotice->setPalette(warning);
    QFont bold = ui->OverwriteNotice->font();
    bold.setBold(true);
    ui->OverwriteNotice->setFont(bold);
    ui->FactoryNumbers->setFont(bold);
    ui->OverwriteNotice->hide();
    // Focus starts on No, so a key pressed without reading does not start a download.
    ui->CancelButton->setFocus();
}

TOpenParametersForm::~TOpenParametersForm() = default;

void TOpenParametersForm::ShowFile(const QString& text, const QString& date) {
    // Files keep the Windows line breaks; the field wants one character per break.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The Windows pairs are replaced first; done the other way round, each "\r\n" would become two
    // breaks.
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    ui->TextEdit->setPlainText(shown);
    ui->SaveDate->setText(date);
}

void TOpenParametersForm::ShowOverwriteNotice(const QString& notice) {
    ui->OverwriteNotice->setText(notice);
    // An empty notice hides the label.
    ui->OverwriteNotice->setVisible(!notice.isEmpty());
}

void TOpenParametersForm::ShowDifferences(const klt::RegisterValues& sensor,
                                          const klt::RegisterValues& file) {
    // Kept so that each later toggle can recompute the download from the same two sets.
    sensor_ = sensor;
    file_ = file;
    rows_ = klt::FileChoiceRows(language_, sensor, file);
    ui->FactoryNumbers->setText(Tr(fileTexts::kFactoryNumbers, language_)
                                    .arg(klt::ValueText(klt::FactoryNumberReg, sensor, language_),
                                         klt::ValueText(klt::FactoryNumberReg, file, language_)));
    ui->FactoryNumbers->show();
    const bool identityDiffers = klt::IdentityDiffers(sensor, file);
    {
        // Blocked so that setting the box does not run KeepIdentityToggled; the rows get their
        // starting states in the loop below.
        const QSignalBlocker quiet(ui->KeepIdentity);
        ui->KeepIdentity->setChecked(identityDiffers);
    }
    // When the box is hidden, KeepsIdentity is false whatever its check state.
    ui->KeepIdentity->setVisible(identityDiffers);

    // Set while the rows are built, so that the itemChanged signals from setItem do nothing.
    filling_ = true;
    ui->Differences->clearContents();
    ui->Differences->setRowCount(static_cast<int>(rows_.size()));
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        const klt::ChoiceRow& choice = rows_[static_cast<std::size_t>(row)];
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Kept from the start where the box keeps the sensor's identity.
        check->setCheckState(identityDiffers && TouchesIdentity(choice) ? Qt::Unchecked : Qt::Checked);
        check->setToolTip(Tr(fileTexts::kRowChoiceHint, language_));
        ui->Differences->setItem(row, kWriteColumn, check);
        for (int column : {kFieldColumn, kSensorColumn, kFileColumn}) {
            auto* item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (!choice.codes.isEmpty())
                item->setToolTip(Tr(fileTexts::kRowCodes, language_).arg(choice.codes));
            ui->Differences->setItem(row, column, item);
        }
        // The file column stays empty here; FillDifferences writes it.
        ui->Differences->item(row, kFieldColumn)->setText(choice.field);
        ui->Differences->item(row, kSensorColumn)->setText(choice.sensor);
    }
    filling_ = false;
    // Columns are fitted last, once the file column holds its text.
    FillDifferences();
    FitColumns();
}

bool TOpenParametersForm::KeepsIdentity() const {
    return !ui->KeepIdentity->isHidden() && ui->KeepIdentity->isChecked();
}

bool TOpenParametersForm::RowChecked(int row) const {
    const QTableWidgetItem* check = ui->Differences->item(row, kWriteColumn);
    // A row with no check item counts as written.
    return !check || check->checkState() == Qt::Checked;
}

// Collects the registers that keep the sensor's value: all identity registers when the box keeps
// the identity, plus the registers of each unchecked row. A register may appear twice.
std::vector<int> TOpenParametersForm::KeptRegisters() const {
    std::vector<int> kept;
    if (KeepsIdentity())
        kept.assign(klt::kIdentityRegisters.begin(), klt::kIdentityRegisters.end());
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row)
        if (!RowChecked(row))
            for (int reg : rows_[static_cast<std::size_t>(row)].registers)
                kept.push_back(reg);
    return kept;
}

klt::RegisterValues TOpenParametersForm::RegistersToWrite() const {
    // Only the register values of the computed download are returned.
    return klt::ChosenDownload(sensor_, file_, KeptRegisters()).registers;
}

// Field names of the unchecked rows, in table order.
QStringList TOpenParametersForm::RowsNotWritten() const {
    QStringList names;
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row)
        if (!RowChecked(row))
            names << rows_[static_cast<std::size_t>(row)].field;
    return names;
}

void TOpenParametersForm::KeepIdentityToggled(bool keep) {
    // Every identity row follows the box: keeping unchecks the row, not keeping checks it. Other
    // rows stay as they are.
    filling_ = true;
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row)
        if (TouchesIdentity(rows_[static_cast<std::size_t>(row)]))
            ui->Differences->item(row, kWriteColumn)->setCheckState(keep ? Qt::Unchecked : Qt::Checked);
    filling_ = false;
    FillDifferences();
}

void TOpenParametersForm::RowChanged(QTableWidgetItem* item) {
    // Ignores the program's own edits and changes outside the check column.
    if (filling_ || item->column() != kWriteColumn)
        return;
    // The box says whether every row of the identity keeps the sensor's value.
    if (!ui->KeepIdentity->isHidden()) {
        // The result is true only when no identity row is checked, and also when there are no
        // identity rows.
        bool allKept = true;
        for (int row = 0; row < static_cast<int>(rows_.size()); ++row)
            if (TouchesIdentity(rows_[static_cast<std::size_t>(row)]) && RowChecked(row))
                allKept = false;
        const QSignalBlocker quiet(ui->KeepIdentity);
        ui->KeepIdentity->setChecked(allKept);
    }
    FillDifferences();
}

void TOpenParametersForm::FillDifferences() {
    // One ChosenDownload per refresh; its registers, limited list and output-type differences
    // drive everything below.
    const klt::KeptIdentityDownload download = klt::ChosenDownload(sensor_, file_, KeptRegisters());

    filling_ = true;
    // Repaints are held off while every row changes, so the table repaints once.
    ui->Differences->setUpdatesEnabled(false);
    const QPalette colours = ui->Differences->palette();
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        const klt::ChoiceRow& choice = rows_[static_cast<std::size_t>(row)];
        QTableWidgetItem* after = ui->Differences->item(row, kFileColumn);
        const bool written = RowChecked(row);
        // A written row shows what the sensor delivers afterwards, which the calibration chosen
        // may move by a DAC step; a gain row shows the end point it stands for, as listed.
        const int first = choice.registers.front();
        const bool gainRow = first == klt::Function1GainReg || first == klt::Function2GainReg;
        // A gain row, the setup row, and every row when the download is impossible show the file's
        // text; other written rows show what the sensor will deliver.
        const bool asListed = gainRow || first == klt::SensorSetupReg || !download.Possible();
        QString text =
            written && !asListed ? klt::ValueText(first, download.registers, language_) : choice.file;
        const bool limited = std::any_of(choice.registers.begin(), choice.registers.end(), [&](int reg) {
            return std::find(download.limited.begin(), download.limited.end(), reg) != download.limited.end();
        });
        // " *" marks a written value that the download had to limit.
        if (written && limited)
            text += QStringLiteral(" *");
        after->setText(text);
        QFont font = ui->Differences->font();
        // An unchecked row is struck through and greyed, and its tooltip says the sensor keeps its
        // value.
        font.setStrikeOut(!written);
        after->setFont(font);
        after->setForeground(written ? colours.color(QPalette::Text)
                                     : colours.color(QPalette::Disabled, QPalette::Text));
        if (!written)
            after->setToolTip(Tr(fileTexts::kRowKeptHint, language_));
        else if (!choice.codes.isEmpty())
            after->setToolTip(Tr(fileTexts::kRowCodes, language_).arg(choice.codes));
        else
            after->setToolTip(QString());
    }
    ui->Differences->setUpdatesEnabled(true);
    filling_ = false;
    // With no differences the table is hidden and the caption says so.
    const bool anyRow = !rows_.empty();
    ui->Differences->setVisible(anyRow);
    ui->DifferencesLabel->setText(
        Tr(anyRow ? fileTexts::kDifferencesCaption : fileTexts::kNoDifferences, language_));

    QStringList notices;
    // One notice per channel whose output type differs: the channel number, then the file's type,
    // then the sensor's.
    for (klt::Channel channel : download.outputTypeDiffers) {
        const auto typeText = [&](const klt::RegisterValues& values) {
            const std::string_view text =
                klt::OutputTypeText(klt::OutputTypeIndex(values[klt::SensorSetupReg], channel));
            return text.empty() ? Tr(fileTexts::kNoOutputType, language_)
                                : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        };
        notices << Tr(fileTexts::kOutputTypeDiffers, language_)
                       .arg(static_cast<int>(channel))
                       .arg(typeText(file_), typeText(sensor_));
    }
    if (!download.limited.empty())
        notices << Tr(fileTexts::kValuesLimited, language_);
    // What of this very sensor the choice replaces: its factory number, its calibration.
    const std::int32_t sensorNumber = sensor_[klt::FactoryNumberReg];
    const std::int32_t writtenNumber = download.registers[klt::FactoryNumberReg];
    bool calibrationReplaced = false;
    // The calibration counts as replaced when any identity register other than the factory number
    // would change.
    for (int reg : klt::kIdentityRegisters)
        calibrationReplaced =
            calibrationReplaced || (reg != klt::FactoryNumberReg && sensor_[reg] != download.registers[reg]);
    // A changed factory number names the old and new numbers, and also mentions the calibration
    // when that changes too.
    if (sensorNumber != writtenNumber)
        notices << Tr(calibrationReplaced ? fileTexts::kOverwritesFactoryNumberAndCalibration
                                          : fileTexts::kOverwritesFactoryNumber,
                      language_)
                       .arg(sensorNumber)
                       .arg(writtenNumber);
    else if (calibrationReplaced)
        notices << Tr(fileTexts::kOverwritesCalibration, language_);
    ui->DownloadNotice->setText(notices.join(QLatin1Char('\n')));
    ui->DownloadNotice->setVisible(!notices.isEmpty());
    // Values this sensor cannot deliver are never sent in its name.
    ui->OKButton->setEnabled(download.Possible());
}

void TOpenParametersForm::FitColumns() {
    // Every column as wide as its longest text, in the user's language and font; the window
    // grows to show them all where the screen has the room, and the table scrolls sideways
    // where it has not.
    QTableWidget& table = *ui->Differences;
    table.resizeColumnsToContents();
    table.resizeRowsToContents();
    // Needed width is both frames plus the vertical scroll bar, the columns and the layout
    // margins. Frame 1, scroll bar 15, columns 40+150+120+120 and margins 9+9 give 2 + 15 + 430 +
    // 18 = 465.
    int needed = 2 * table.frameWidth() + table.verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < kColumnCount; ++column)
        needed += table.columnWidth(column);
    const QMargins margins = layout()->contentsMargins();
    needed += margins.left() + margins.right();
    // The window only grows, never shrinks; where the screen is too small, the table scrolls.
    if (needed > width())
        resize(klt::FitToScreen(QSize(needed, height()), parentWidget() ? parentWidget() : this));
}
