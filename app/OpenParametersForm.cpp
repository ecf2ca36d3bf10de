#include "app/OpenParametersForm.h"

#include "ui_OpenParametersForm.h"

#include "app/DownloadDifferences.h"
#include "i18n/FileTexts.h"
#include "model/RegisterMapBitFields.h"
#include "widgets/AccessKeys.h"
#include "widgets/WindowFit.h"

#include <QHeaderView>
#include <QPalette>
#include <QTableWidgetItem>

#include <algorithm>

namespace fileTexts = klt::i18n::files;
using klt::i18n::Tr;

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
    ui->Differences->setColumnCount(3);
    ui->Differences->setHorizontalHeaderLabels({Tr(fileTexts::kDifferenceField, language),
                                                Tr(fileTexts::kDifferenceSensor, language),
                                                Tr(fileTexts::kDifferenceFile, language)});
    ui->Differences->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->Differences->horizontalHeader()->setStretchLastSection(true);
    ui->KeepIdentity->hide();
    ui->DownloadNotice->hide();
    klt::AssignAccessKeys(this);
    // Room for the table of differences, and wide enough for the whole title; a small screen
    // gets a smaller window, and the table scrolls.
    resize(klt::FitToScreen(QSize(std::max(560, klt::TitleWidth(this)), 600), parent ? parent : this));
    connect(ui->KeepIdentity, &QCheckBox::toggled, this, &TOpenParametersForm::FillDifferences);
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Red that reads on the theme's ground: dark red on a light window, a light red on a
    // dark one.
    QPalette warning = ui->OverwriteNotice->palette();
    const bool darkGround = warning.color(QPalette::Window).lightnessF() < 0.5;
    warning.setColor(QPalette::WindowText, darkGround ? QColor(255, 120, 120) : QColor(176, 0, 0));
    ui->OverwriteNotice->setPalette(warning);
    ui->DownloadNotice->setPalette(warning);
    QFont bold = ui->OverwriteNotice->font();
    bold.setBold(true);
    ui->OverwriteNotice->setFont(bold);
    ui->OverwriteNotice->hide();
    ui->CancelButton->setFocus();
}

TOpenParametersForm::~TOpenParametersForm() = default;

void TOpenParametersForm::ShowFile(const QString& text, const QString& date) {
    // Files keep the Windows line breaks; the field wants one character per break.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    ui->TextEdit->setPlainText(shown);
    ui->SaveDate->setText(date);
}

void TOpenParametersForm::ShowOverwriteNotice(const QString& notice) {
    ui->OverwriteNotice->setText(notice);
    ui->OverwriteNotice->setVisible(!notice.isEmpty());
}

void TOpenParametersForm::ShowDifferences(const klt::RegisterValues& sensor,
                                          const klt::RegisterValues& file) {
    sensor_ = sensor;
    file_ = file;
    ui->KeepIdentity->setVisible(klt::IdentityDiffers(sensor, file));
    FillDifferences();
}

bool TOpenParametersForm::KeepsIdentity() const {
    return !ui->KeepIdentity->isHidden() && ui->KeepIdentity->isChecked();
}

void TOpenParametersForm::FillDifferences() {
    klt::KeptIdentityDownload download;
    download.registers = file_;
    if (KeepsIdentity())
        download = klt::KeepIdentity(sensor_, file_);
    // Values that cannot be delivered make no table: the notice below says why.
    const std::vector<klt::DifferenceRow> rows =
        download.Possible()
            ? klt::DownloadDifferences(language_, sensor_, download.registers, download.limited)
            : std::vector<klt::DifferenceRow>{};

    ui->Differences->setUpdatesEnabled(false);
    ui->Differences->clearContents();
    ui->Differences->setRowCount(static_cast<int>(rows.size()));
    const auto cell = [this](int row, int column, const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled);
        ui->Differences->setItem(row, column, item);
    };
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const klt::DifferenceRow& difference = rows[static_cast<std::size_t>(row)];
        cell(row, 0, difference.field);
        cell(row, 1, difference.before);
        cell(row, 2, difference.limited ? difference.after + QStringLiteral(" *") : difference.after);
    }
    ui->Differences->setUpdatesEnabled(true);
    ui->Differences->setVisible(!rows.empty());
    ui->DifferencesLabel->setText(
        Tr(rows.empty() ? fileTexts::kNoDifferences : fileTexts::kDifferencesCaption, language_));
    ui->DifferencesLabel->setVisible(download.Possible());

    QStringList notices;
    for (klt::Channel channel : download.outputTypeDiffers) {
        const auto typeText = [&](const klt::RegisterValues& values) {
            const std::string_view text =
                klt::OutputTypeText(klt::OutputTypeIndex(values[klt::SensorSetupReg], channel));
            return text.empty() ? Tr(fileTexts::kNoOutputType, language_)
                                : QString::fromUtf8(text.data(), text.size());
        };
        notices << Tr(fileTexts::kOutputTypeDiffers, language_)
                       .arg(static_cast<int>(channel))
                       .arg(typeText(file_), typeText(sensor_));
    }
    if (!download.limited.empty())
        notices << Tr(fileTexts::kValuesLimited, language_);
    if (!ui->KeepIdentity->isHidden() && !KeepsIdentity()) {
        // The file's factory number and calibration replace the sensor's: say which.
        const std::int32_t sensorNumber = sensor_[klt::FactoryNumberReg];
        const std::int32_t fileNumber = file_[klt::FactoryNumberReg];
        bool calibrationDiffers = false;
        for (int reg : klt::kIdentityRegisters)
            calibrationDiffers =
                calibrationDiffers || (reg != klt::FactoryNumberReg && sensor_[reg] != file_[reg]);
        if (sensorNumber != fileNumber)
            notices << Tr(calibrationDiffers ? fileTexts::kOverwritesFactoryNumberAndCalibration
                                             : fileTexts::kOverwritesFactoryNumber,
                          language_)
                           .arg(sensorNumber)
                           .arg(fileNumber);
        else if (calibrationDiffers)
            notices << Tr(fileTexts::kOverwritesCalibration, language_);
    }
    ui->DownloadNotice->setText(notices.join(QLatin1Char('\n')));
    ui->DownloadNotice->setVisible(!notices.isEmpty());
    // Values this sensor cannot deliver are never sent in its name.
    ui->OKButton->setEnabled(download.Possible());
}
