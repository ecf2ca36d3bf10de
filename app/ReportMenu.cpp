#include "app/MainForm.h"

#include "ui_MainForm.h"

#include "app/ReportFill.h"
#include "app/ReportForm.h"
#include "i18n/ReportTexts.h"
#include "widgets/Messages.h"
#include "widgets/WaitCursor.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>

#include <algorithm>

namespace {

namespace reportTexts = klt::i18n::report;
using klt::i18n::Tr;

bool WritePdf(const TReportForm& report, const QString& path) {
    QPdfWriter writer(path);
    TReportForm::SetUpPage(writer);
    writer.setTitle(Tr(reportTexts::kTitle, 0));
    writer.setCreator(QApplication::applicationName());
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    report.PrintPage(painter, writer.logicalDpiX() / TReportForm::kMmPerInch);
    return painter.end();
}

} // namespace

bool TMainForm::FillReport() {
    if (const std::optional<QString> failed = klt::report::FillReport(*reportForm_, *this, LanguageIndex)) {
        klt::Messages::ok(this, Tr(reportTexts::kNotAnInteger, LanguageIndex).arg(*failed),
                          QApplication::applicationName(), QMessageBox::Critical);
        return false;
    }
    return true;
}

void TMainForm::PrintClick() {
    if (!FillReport())
        return;
    QPrinter printer(QPrinter::HighResolution);
    TReportForm::SetUpPage(printer);
    printer.setDocName(Tr(reportTexts::kTitle, 0));
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    preview.setWindowTitle(Tr(reportTexts::kTitle, LanguageIndex));
    // Big enough to read the page without zooming first.
    if (const QScreen* screen = this->screen()) {
        const QSize room = screen->availableSize();
        preview.resize(std::min(room.width(), room.height() * 3 / 4), room.height() * 9 / 10);
    }
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target) { reportForm_->PrintPage(*target); });
    // The preview closes with Accepted only once its print button has sent the pages.
    if (klt::Messages::exec(preview) == QDialog::Accepted)
        ui->StatusLine->Confirm(Tr(reportTexts::kPrintedConfirmation, LanguageIndex));
}

void TMainForm::ExportPdfClick() {
    // An output field without a number is told before the user picks a file.
    if (!FillReport())
        return;
    QFileDialog dialog(this, Tr(reportTexts::kExportTitle, LanguageIndex));
    dialog.setObjectName(QStringLiteral("ExportPdfDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.setNameFilter(Tr(reportTexts::kExportFilter, LanguageIndex));
    dialog.setDirectory(FileDialogFolder());
    dialog.selectFile(Tr(reportTexts::kTitle, 0) + QStringLiteral(".pdf"));
    if (klt::Messages::exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    RememberFileFolder(path);

    klt::WaitCursor hourglass;
    if (!WritePdf(*reportForm_, path)) {
        hourglass.release();
        klt::Messages::ok(this,
                          Tr(reportTexts::kExportFailed, LanguageIndex).arg(QDir::toNativeSeparators(path)),
                          Tr(reportTexts::kExportFailedTitle, LanguageIndex), QMessageBox::Critical);
        return;
    }
    ui->StatusLine->Confirm(
        Tr(reportTexts::kExportedConfirmation, LanguageIndex).arg(QDir::toNativeSeparators(path)));
}
