/*
 * Installs responders on the Messages facade so that each message request and dialog the main form
 * raises is answered without a user, from the public answer fields, while what it showed is kept
 * in the record fields. The file dialog gets the preset file, question boxes get Yes or No, and
 * the comment and open-parameters dialogs are filled in and pressed. save and open set answers and
 * then trigger a menu action, so the responders do their work during that trigger. The destructor
 * removes both responders, and the free functions put parameter files on disk or build register
 * sets for them.
 */
#include "support/FileMenuDriver.h"

#include "app/MainForm.h"
#include "widgets/AccessKeys.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

namespace klt::test {

namespace {

// The first widget found under the name wins, tried as label, line edit, plain text edit, then
// button; a missing one yields "<no name>" rather than an empty string, so a failed comparison
// shows which object was absent.
QString textOf(QDialog& dialog, const char* name) {
    const QString objectName = QLatin1String(name);
    if (auto* label = dialog.findChild<QLabel*>(objectName))
        return label->text();
    if (auto* edit = dialog.findChild<QLineEdit*>(objectName))
        return edit->text();
    if (auto* text = dialog.findChild<QPlainTextEdit*>(objectName))
        return text->toPlainText();
    // A button as the user reads it: the access key's mark is no part of the words.
    if (auto* button = dialog.findChild<QPushButton*>(objectName))
        return WithoutAccessKey(button->text());
    return QStringLiteral("<no %1>").arg(objectName);
}

// The click itself settles the dialog, and its result afterwards becomes the responder's answer.
int press(QDialog& dialog, const char* button) {
    dialog.findChild<QPushButton*>(QLatin1String(button))->click();
    return dialog.result();
}

} // namespace

FileMenuDriver::FileMenuDriver(TMainForm& form) : form_(form) {
    // Every plain message request is logged and answered OK, whatever buttons it offers.
    Messages::setResponder([this](const Messages::Request& request) {
        boxes << request;
        return QMessageBox::Ok;
    });
    Messages::setDialogResponder([this](QDialog& dialog) {
        dialogs << dialog.objectName();
        // The starting folder is recorded before answering; an empty file answer cancels the
        // dialog.
        if (auto* fileDialog = qobject_cast<QFileDialog*>(&dialog)) {
            startFolders << fileDialog->directory().absolutePath();
            if (file.isEmpty())
                return int(QDialog::Rejected);
            fileDialog->selectFile(file);
            return int(QDialog::Accepted);
        }
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            // Both button captions are read before the one answerYes picks is clicked; the box's
            // result after that click is returned.
            questions << Question{box->text(), box->windowTitle(), box->button(QMessageBox::Yes)->text(),
                                  box->button(QMessageBox::No)->text()};
            box->button(answerYes ? QMessageBox::Yes : QMessageBox::No)->click();
            return box->result();
        }
        if (dialog.objectName() == QLatin1String("TFileCommentForm")) {
            commentDialog =
                Comment{dialog.windowTitle(), textOf(dialog, "Label1"), textOf(dialog, "Button1")};
            // When onComment is set it takes the dialog over entirely: the texts are still
            // recorded, but the comment is not typed and Button1 is not pressed here.
            if (onComment)
                return onComment(dialog);
            dialog.findChild<QPlainTextEdit*>(QStringLiteral("CommentField"))->setPlainText(comment);
            return press(dialog, "Button1");
        }
        if (dialog.objectName() == QLatin1String("TOpenParametersForm")) {
            auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("KeepIdentity"));
            // The keep-identity box is set only while it is shown, and keepBoxShown records
            // whether it was.
            const bool boxShown = box && !box->isHidden();
            if (boxShown)
                box->setChecked(keepIdentity);
            // Rows are unticked by matching column 1, the field name, before anything is recorded,
            // so rows and cleared below show the answer's result.
            if (auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("Differences")))
                for (int row = 0; row < table->rowCount(); ++row)
                    if (untick.contains(table->item(row, 1)->text()))
                        table->item(row, 0)->setCheckState(Qt::Unchecked);
            QStringList notices;
            for (const char* name : {"OverwriteNotice", "DownloadNotice"})
                if (auto* notice = dialog.findChild<QLabel*>(QLatin1String(name));
                    notice && !notice->isHidden())
                    notices << notice->text();
            // rows, headers and cleared start empty and are filled below only when the table is
            // visible.
            confirmation = Confirmation{dialog.windowTitle(),
                                        textOf(dialog, "SaveDateEditLabel"),
                                        textOf(dialog, "SaveDate"),
                                        textOf(dialog, "Label2"),
                                        textOf(dialog, "TextEdit"),
                                        notices.join(QLatin1Char('\n')),
                                        textOf(dialog, "Label1"),
                                        textOf(dialog, "OKButton"),
                                        textOf(dialog, "CancelButton"),
                                        textOf(dialog, "DifferencesLabel"),
                                        QStringList(),
                                        boxShown};
            if (auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("Differences"));
                table && !table->isHidden()) {
                // Column 0 holds the row's check box, then field, sensor and file.
                for (int column = 0; column < table->columnCount(); ++column)
                    if (const QTableWidgetItem* header = table->horizontalHeaderItem(column))
                        confirmation->headers << header->text() << header->toolTip();
                for (int row = 0; row < table->rowCount(); ++row) {
                    // A row with field Gain, sensor 5 and file 7 reads "Gain: 5 -> 7"; any row
                    // left unchecked, whether unticked above or cleared by the dialog, adds its
                    // field to cleared.
                    confirmation->rows << QStringLiteral("%1: %2 -> %3")
                                              .arg(table->item(row, 1)->text(), table->item(row, 2)->text(),
                                                   table->item(row, 3)->text());
                    if (table->item(row, 0)->checkState() != Qt::Checked)
                        confirmation->cleared << table->item(row, 1)->text();
                }
            }
            confirmation->factoryNumbers = textOf(dialog, "FactoryNumbers");
            auto* yes = dialog.findChild<QPushButton*>(QStringLiteral("OKButton"));
            // Recorded before the press, so a test can see that Yes was unavailable even when
            // confirm asked for it.
            confirmation->yesEnabled = yes->isEnabled();
            // A disabled button takes no click: the user can only answer No.
            return press(dialog, confirm && yes->isEnabled() ? "OKButton" : "CancelButton");
        }
        // Any other dialog is not touched; its current result is returned as it stands.
        return dialog.result();
    });
}

// Both responders capture this driver, so they are cleared before it goes away.
FileMenuDriver::~FileMenuDriver() {
    Messages::setResponder(nullptr);
    Messages::setDialogResponder(nullptr);
}

// The answers must be in place before the trigger, since the dialogs open and are answered inside
// it.
void FileMenuDriver::save(const QString& path, const QString& commentText) {
    file = path;
    comment = commentText;
    form_.findChild<QAction*>(QStringLiteral("FileSaveAsItem"))->trigger();
}

void FileMenuDriver::open(const QString& path, bool yes) {
    file = path;
    confirm = yes;
    form_.findChild<QAction*>(QStringLiteral("FileOpenItem"))->trigger();
}

// Only the records are emptied; the answer fields keep their values for the next action.
void FileMenuDriver::forget() {
    dialogs.clear();
    startFolders.clear();
    confirmation.reset();
    commentDialog.reset();
    questions.clear();
    boxes.clear();
}

// The fixed save date keeps the bytes the same from run to run. False when the builder reports a
// problem, the file cannot be opened, or fewer bytes were written than built.
bool WriteParameterFile(const QString& path, const FileRegisters& registers, const QString& comment) {
    const QByteArray utf8 = comment.toUtf8();
    const ParameterFileBytes built =
        BuildParameterFile(std::string_view(utf8.constData(), utf8.size()), SaveDate{2014, 3, 5}, registers);
    QFile out(path);
    return built.problem == SaveProblem::None && out.open(QIODevice::WriteOnly) &&
           out.write(reinterpret_cast<const char*>(built.bytes.data()), qint64(built.bytes.size())) ==
               qint64(built.bytes.size());
}

// Seed 100 gives 101, 108, 115 and so on, so each register differs by 7 from the one before; for a
// seed of 0 or above every value is at least 1.
FileRegisters DistinctRegisters(std::int32_t seed) {
    FileRegisters registers{};
    for (std::size_t index = 0; index < registers.size(); ++index)
        registers[index] = seed + static_cast<std::int32_t>(index) * 7 + 1;
    return registers;
}

FileRegisters ImageValues(const TMainForm& form) {
    FileRegisters values{};
    for (std::size_t index = 0; index < values.size(); ++index)
        values[index] = form.Image()[index].value;
    return values;
}

} // namespace klt::test
