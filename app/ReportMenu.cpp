#include "app/MainForm.h"

#include "ui_MainForm.h"

#include "app/ReportFill.h"
#include "app/ReportForm.h"
#include "i18n/ReportTexts.h"
#include "widgets/Messages.h"
#include "widgets/WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QToolButton>

#include <algorithm>
#include <utility>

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

// The preview's own actions, found by the words the toolkit gives them (in the language its
// translations are loaded for).
QAction* PreviewAction(QPrintPreviewDialog& preview, const char* words) {
    const QString text = QCoreApplication::translate("QPrintPreviewDialog", words);
    for (QAction* action : preview.findChildren<QAction*>())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The toolkit's preview answers to the keyboard only in its zoom and page fields: every tool
// button takes the focus too (Tab reaches it, Space presses it), and the commands a printing
// program answers to everywhere have their keys here as well, Ctrl+P first.
void MakeKeyboardReady(QPrintPreviewDialog& preview) {
    const std::pair<const char*, QList<QKeySequence>> keys[] = {
        {"Print", {QKeySequence::Print}},
        {"Zoom in", QKeySequence::keyBindings(QKeySequence::ZoomIn)},
        {"Zoom out", QKeySequence::keyBindings(QKeySequence::ZoomOut)},
        {"Next page", {QKeySequence(Qt::CTRL | Qt::Key_PageDown)}},
        {"Previous page", {QKeySequence(Qt::CTRL | Qt::Key_PageUp)}},
        {"First page", {QKeySequence(Qt::CTRL | Qt::Key_Home)}},
        {"Last page", {QKeySequence(Qt::CTRL | Qt::Key_End)}},
        {"Fit width", {QKeySequence(Qt::CTRL | Qt::Key_1)}},
        {"Fit page", {QKeySequence(Qt::CTRL | Qt::Key_0)}},
    };
    for (const auto& [words, sequences] : keys)
        if (QAction* action = PreviewAction(preview, words)) {
            action->setShortcuts(sequences);
            // The tip names the key, so that the mouse teaches the keyboard.
            action->setToolTip(action->text() + QStringLiteral(" (") +
                               sequences.value(0).toString(QKeySequence::NativeText) + QLatin1Char(')'));
        }
    for (QToolButton* button : preview.findChildren<QToolButton*>())
        button->setFocusPolicy(Qt::StrongFocus);
}

} // namespace

bool TMainForm::FillReport() {
    klt::report::ReportStamp stamp;
    stamp.printed = QDateTime::currentDateTime();
    stamp.user = klt::report::LoginName();
    // The file's comment belongs to the values only while the sensor holds what it wrote.
    if (loadedFile_ && AnalogCom()) {
        bool same = true;
        for (int reg = 0; reg < klt::kRegisterCount; ++reg)
            same = same && Image()[std::size_t(reg)].value == loadedFile_->registers[std::size_t(reg)];
        if (same) {
            stamp.file = loadedFile_->name;
            stamp.comment = loadedFile_->comment;
        }
    }
    if (const std::optional<QString> failed =
            klt::report::FillReport(*reportForm_, *this, LanguageIndex, stamp)) {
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
    MakeKeyboardReady(preview);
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
