#include "app/OpenParametersForm.h"

#include "ui_OpenParametersForm.h"

#include "i18n/FileTexts.h"
#include "widgets/AccessKeys.h"
#include "widgets/WindowFit.h"

#include <QPalette>

namespace texts = klt::i18n::files;
using klt::i18n::Tr;

TOpenParametersForm::TOpenParametersForm(std::uint8_t language, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TOpenParametersForm>()) {
    ui->setupUi(this);
    setWindowTitle(Tr(texts::kConfirmCaption, language));
    ui->SaveDateEditLabel->setText(Tr(texts::kConfirmDateLabel, language));
    ui->Label2->setText(Tr(texts::kConfirmStoredText, language));
    ui->Label1->setText(Tr(texts::kConfirmQuestion, language));
    ui->OKButton->setText(Tr(texts::kConfirmYes, language));
    ui->CancelButton->setText(Tr(texts::kConfirmNo, language));
    klt::AssignAccessKeys(this);
    // Wide enough for the whole title.
    resize(size().expandedTo(QSize(klt::TitleWidth(this), 0)));
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Red that reads on the theme's ground: dark red on a light window, a light red on a
    // dark one.
    QPalette warning = ui->OverwriteNotice->palette();
    const bool darkGround = warning.color(QPalette::Window).lightnessF() < 0.5;
    warning.setColor(QPalette::WindowText, darkGround ? QColor(255, 120, 120) : QColor(176, 0, 0));
    ui->OverwriteNotice->setPalette(warning);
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
