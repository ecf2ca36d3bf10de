// The File menu's Save as and Open: parameter files written with a comment, and read,
// confirmed and downloaded into the sensor.
#include "app/MainForm.h"

#include "ui_MainForm.h"

#include "app/FileCommentForm.h"
#include "app/HistoryForm.h"
#include "app/OpenParametersForm.h"
#include "app/ParameterBackup.h"
#include "app/WholeFile.h"
#include "connection/WriteReports.h"
#include "files/ParameterFile.h"
#include "files/ParameterFileIo.h"
#include "history/Recorder.h"
#include "history/Text.h"
#include "i18n/EndingTexts.h"
#include "i18n/FileTexts.h"
#include "model/KeptIdentity.h"
#include "model/RegisterMap.h"
#include "widgets/EditedMark.h"
#include "widgets/Messages.h"
#include "widgets/RadioGroup.h"
#include "widgets/WaitCursor.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <optional>

namespace fileTexts = klt::i18n::files;
using klt::i18n::Text;
using klt::i18n::Tr;

namespace {

// No poll runs while a file is chosen, confirmed and downloaded: the sensor the user
// confirms for is the one the file goes to, and the image is not read anew halfway.
class PollingPause {
public:
    explicit PollingPause(QTimer& timer) : timer_(timer), wasActive_(timer.isActive()) { timer_.stop(); }
    ~PollingPause() {
        if (wasActive_)
            timer_.start();
    }
    PollingPause(const PollingPause&) = delete;
    PollingPause& operator=(const PollingPause&) = delete;

private:
    QTimer& timer_;
    bool wasActive_;
};

// The toolkit's question box with its four texts in the user's language; Escape and the
// close box answer No.
bool AskYesNo(QWidget* parent, std::uint8_t language, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.button(QMessageBox::Yes)->setText(Tr(fileTexts::kYesButton, language));
    box.button(QMessageBox::No)->setText(Tr(fileTexts::kNoButton, language));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    klt::Messages::exec(box);
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

QString ChosenFile(QFileDialog& dialog) {
    if (klt::Messages::exec(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

klt::FileRegisters ImageRegisters(const klt::ParameterImageCells& cells) {
    klt::FileRegisters registers{};
    for (std::size_t index = 0; index < registers.size(); ++index)
        registers[index] = cells[index].value;
    return registers;
}

void ShowReadProblem(QWidget* parent, std::uint8_t language, klt::ReadProblem problem) {
    const auto plain = [&](const Text& text, const Text& title) {
        klt::Messages::ok(parent, Tr(text, language), Tr(title, language), QMessageBox::NoIcon);
    };
    switch (problem) {
    case klt::ReadProblem::None:
        break;
    case klt::ReadProblem::NotFound:
        klt::Messages::ok(parent, Tr(fileTexts::kFileNotFound, language),
                          Tr(fileTexts::kFileNotFound, language), QMessageBox::Warning);
        break;
    case klt::ReadProblem::CannotOpen:
    // A pipe or a device would hold the window for as long as nobody writes to it.
    case klt::ReadProblem::NotAFile:
        plain(fileTexts::kOpenCannotOpen, fileTexts::kOpenCannotOpenTitle);
        break;
    case klt::ReadProblem::TooBig:
        plain(fileTexts::kFileTooBig, fileTexts::kErrorTitle);
        break;
    case klt::ReadProblem::ErrorInFile:
        plain(fileTexts::kErrorInFile, fileTexts::kErrorTitle);
        break;
    case klt::ReadProblem::NotCompatible:
        plain(fileTexts::kNotCompatible, fileTexts::kErrorTitle);
        break;
    }
}

std::string Utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// What a page's control shows of the sensor's registers: an edit's text, the choice of a list
// or group, a box's tick. Labels of the information box are no fields and have no mark.
std::optional<QString> ShownState(const QWidget* control) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (const auto* list = qobject_cast<const QComboBox*>(control))
        return QString::number(list->currentIndex());
    if (const auto* group = qobject_cast<const TRadioGroup*>(control))
        return QString::number(group->itemIndex());
    if (const auto* box = qobject_cast<const QAbstractButton*>(control))
        return QString::number(box->isChecked());
    return std::nullopt;
}

// The fields that show a register of the file, each with what it shows and the registers
// behind it.
struct FieldShown {
    QWidget* control;
    QString before;
    std::vector<int> registers;
};

std::vector<FieldShown> FieldsOfRegisters(const QWidget& form) {
    std::vector<FieldShown> fields;
    for (const klt::CellInfo& info : klt::CellTable()) {
        if (info.cell >= klt::kRegisterCount)
            continue;
        for (std::string_view name : info.controls) {
            if (name.empty())
                continue;
            auto* control = form.findChild<QWidget*>(
                QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
            const std::optional<QString> shown = control ? ShownState(control) : std::nullopt;
            if (!shown)
                continue;
            const auto known = std::find_if(fields.begin(), fields.end(), [control](const FieldShown& field) {
                return field.control == control;
            });
            if (known != fields.end())
                known->registers.push_back(info.cell);
            else
                fields.push_back({control, *shown, {info.cell}});
        }
    }
    return fields;
}

QString NamesInOneLine(const QStringList& names) {
    std::vector<std::string> utf8;
    for (const QString& name : names)
        utf8.push_back(Utf8(name));
    return QString::fromStdString(klt::history::NamesInOneLine(utf8));
}

klt::SaveDate Today() {
    const QDate today = QDate::currentDate();
    return {today.year(), today.month(), today.day()};
}

} // namespace

// The File menu's two handlers, with the main window's state at hand.
class TParameterFiles {
public:
    explicit TParameterFiles(TMainForm& form) : form_(form), language_(form.LanguageIndex) {}

    void SaveAs();
    void Open();
    // The confirmation and the download of the file at path, as after choosing it.
    void OpenPath(const QString& path);
    // Keeps the image's changes for another sensor in a file and offers to open it.
    TMainForm::KeptChanges KeepDropped(const klt::ParameterImageCells& pending);
    // Keeps the image in a file of the backup folder, with the comment.
    static TMainForm::KeptChanges Keep(const klt::ParameterImageCells& image, const QString& comment);
    void OfferKept(const TMainForm::KeptChanges& kept);

private:
    QFileDialog& Dialog(const char* name) {
        auto* dialog = form_.findChild<QFileDialog*>(QLatin1String(name));
        dialog->setDirectory(form_.FileDialogFolder());
        return *dialog;
    }
    void RememberFolder(const QString& file) { form_.RememberFileFolder(file); }
    void SaveFailed(const QString& file) {
        klt::Messages::ok(&form_,
                          Tr(fileTexts::kSaveWriteFailed, language_).arg(QDir::toNativeSeparators(file)),
                          Tr(fileTexts::kSaveErrorTitle, language_), QMessageBox::Critical);
    }
    bool BackUpSensor(const QString& loadedFile);
    // The history's action is opened before the first write goes out; its id is in it after.
    bool Download(const klt::FileRegisters& registers,
                  const std::shared_ptr<klt::HistoryIntent::Action>& action);

    TMainForm& form_;
    std::uint8_t language_;
};

QString TMainForm::FileDialogFolder() const {
    if (!fileFolder_.isEmpty())
        return fileFolder_;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void TMainForm::RememberFileFolder(const QString& file) {
    fileFolder_ = QFileInfo(file).absolutePath();
}

void TMainForm::FileSaveAs() {
    TParameterFiles(*this).SaveAs();
}

void TMainForm::FileOpen() {
    TParameterFiles(*this).Open();
}

TMainForm::KeptChanges TMainForm::KeepDroppedChanges(const klt::ParameterImageCells& pending) {
    return TParameterFiles(*this).KeepDropped(pending);
}

TMainForm::KeptChanges TMainForm::KeepUnstoredChanges(const QString& why) {
    return TParameterFiles::Keep(Image(), Tr(klt::i18n::ending::kEndedComment, LanguageIndex)
                                              .arg(Image()[klt::FactoryNumberReg].value)
                                              .arg(why));
}

void TMainForm::OfferKeptChanges(const KeptChanges& kept) {
    TParameterFiles(*this).OfferKept(kept);
}

TMainForm::KeptChanges TParameterFiles::KeepDropped(const klt::ParameterImageCells& pending) {
    const TMainForm::KeptChanges kept = Keep(
        pending, Tr(fileTexts::kChangesKeptComment, language_).arg(pending[klt::FactoryNumberReg].value));
    // They were written into the sensor that went away, and stay there unstored; the image
    // holds the number of the one that answers now.
    form_.LeaveChangesInSensor(
        kept.written
            ? Tr(klt::i18n::ending::kLeftForAnotherSensor, language_).arg(QDir::toNativeSeparators(kept.path))
            : Tr(klt::i18n::ending::kLeftInSensor, language_),
        &pending);
    return kept;
}

TMainForm::KeptChanges TParameterFiles::Keep(const klt::ParameterImageCells& image, const QString& comment) {
    const std::int32_t factoryNumber = image[klt::FactoryNumberReg].value;
    const klt::ParameterFileBytes built =
        klt::BuildParameterFile(Utf8(comment), Today(), ImageRegisters(image));
    const QString folder = klt::BackupFolder();
    const QString path = klt::BackupFilePath(folder, factoryNumber, QDateTime::currentDateTime());
    const bool written = built.problem == klt::SaveProblem::None && QDir().mkpath(folder) &&
                         klt::WriteWholeFile(path, built.bytes);
    return {factoryNumber, path, written};
}

void TParameterFiles::OfferKept(const TMainForm::KeptChanges& kept) {
    const QString shown = QDir::toNativeSeparators(kept.path);
    if (!kept.written) {
        klt::Messages::ok(&form_,
                          Tr(fileTexts::kChangesNotKept, language_).arg(kept.factoryNumber).arg(shown),
                          Tr(fileTexts::kChangesKeptTitle, language_), QMessageBox::Critical);
        return;
    }
    if (AskYesNo(&form_, language_, Tr(fileTexts::kChangesKept, language_).arg(kept.factoryNumber).arg(shown),
                 Tr(fileTexts::kChangesKeptTitle, language_)))
        OpenPath(kept.path);
}

void TParameterFiles::SaveAs() {
    // Only a sensor's image is worth a file; after a failed exchange it may be cleared.
    if (!form_.AnalogCom() || !form_.SensorConnected)
        return;
    PollingPause pause(form_.PollTimer());
    QFileDialog& dialog = Dialog("SaveDialog");
    // The question comes from here, in the user's language.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QString path = ChosenFile(dialog);
    if (path.isEmpty())
        return;
    RememberFolder(path);
    if (QFileInfo::exists(path) && !AskYesNo(&form_, language_, Tr(fileTexts::kOverwriteQuestion, language_),
                                             Tr(fileTexts::kSaveFileCaption, language_)))
        return;

    // The new content goes into a file beside the old one, which stays as it is until every
    // byte has been written; a place that cannot take a file is reported before the comment
    // is typed.
    QSaveFile file(path);
    if (!klt::OpenWholeFile(file)) {
        klt::Messages::ok(&form_, Tr(fileTexts::kSaveCannotOpen, language_),
                          Tr(fileTexts::kSaveErrorTitle, language_), QMessageBox::NoIcon);
        return;
    }
    TFileCommentForm commentForm(language_, &form_);
    klt::Messages::exec(commentForm);

    const klt::ParameterFileBytes built =
        klt::BuildParameterFile(Utf8(commentForm.Comment()), Today(), ImageRegisters(form_.Image()));
    if (built.problem != klt::SaveProblem::None) {
        // The comment dialog does not close on a text a file cannot hold, so this is a date
        // beyond the calendar on a clock gone wrong.
        SaveFailed(path);
        return;
    }
    if (!klt::WriteAndCommit(file, built.bytes)) {
        SaveFailed(path);
        return;
    }
    form_.ConfirmDone(Tr(fileTexts::kSavedConfirmation, language_).arg(QDir::toNativeSeparators(path)));
}

void TParameterFiles::Open() {
    if (!form_.AnalogCom() || !form_.SensorConnected)
        return;
    PollingPause pause(form_.PollTimer());
    const QString path = ChosenFile(Dialog("OpenDialog"));
    if (path.isEmpty())
        return;
    RememberFolder(path);
    OpenPath(path);
}

void TParameterFiles::OpenPath(const QString& path) {
    // The sensor may have gone while a question was up.
    if (!form_.AnalogCom() || !form_.SensorConnected)
        return;
    PollingPause pause(form_.PollTimer());
    const klt::ParameterFileRead read = klt::OpenParameterFile(QFileInfo(path).filesystemAbsoluteFilePath());
    if (read.problem != klt::ReadProblem::None) {
        ShowReadProblem(&form_, language_, read.problem);
        return;
    }
    const klt::ParameterFileContents& contents = read.contents;

    TOpenParametersForm confirm(language_, &form_);
    confirm.ShowFile(QString::fromStdString(contents.text),
                     QString::fromStdString(klt::FormatSaveDate(contents.date)));
    const bool damaged = !klt::LayoutDamage(contents).empty();
    confirm.ShowOverwriteNotice(damaged ? Tr(fileTexts::kFileDamaged, language_) : QString());
    confirm.ShowDifferences(ImageRegisters(form_.Image()), contents.registers);
    if (klt::Messages::exec(confirm) != QDialog::Accepted)
        return;
    // Garbage written into a working machine moves real outputs: one Yes is not enough.
    if (damaged && !AskYesNo(&form_, language_, Tr(fileTexts::kDownloadDamaged, language_),
                             Tr(fileTexts::kErrorTitle, language_)))
        return;
    if (!BackUpSensor(path))
        return;
    auto action = std::make_shared<klt::HistoryIntent::Action>();
    action->action = klt::history::Action::Download;
    action->before = form_.Image();
    action->filePath = path;
    action->comment = QString::fromStdString(contents.text.starts_with(klt::kParameterFileHeader)
                                                 ? contents.text.substr(klt::kParameterFileHeader.size())
                                                 : contents.text);
    const QStringList notWritten = confirm.RowsNotWritten();
    const std::vector<FieldShown> fields = FieldsOfRegisters(form_);
    const klt::FileRegisters before = ImageRegisters(form_.Image());
    const bool downloaded = Download(confirm.RegistersToWrite(), action);
    if (downloaded) {
        // Every field the download changed wears the mark of a typed edit until it is stored:
        // one whose register now holds another value, and one that shows another value
        // because another register moved it (an output's end after its start, the outputs
        // after their calibration).
        form_.ShowParameters();
        const klt::FileRegisters after = ImageRegisters(form_.Image());
        form_.RememberLoadedFile({QFileInfo(path).fileName(), action->comment, after});
        for (const FieldShown& field : fields) {
            const bool single =
                field.registers.size() == 1 && klt::FindCell(field.registers.front())->controls[1].empty();
            const bool registerChanged = single && before[std::size_t(field.registers.front())] !=
                                                       after[std::size_t(field.registers.front())];
            if (registerChanged || ShownState(field.control) != field.before)
                klt::MarkEdited(field.control);
        }
    }
    if (downloaded)
        form_.ConfirmDone(
            notWritten.isEmpty()
                ? Tr(fileTexts::kDownloadedConfirmation, language_).arg(QFileInfo(path).fileName())
                : Tr(fileTexts::kDownloadedPartly, language_)
                      .arg(QFileInfo(path).fileName())
                      .arg(notWritten.size()));
    // The record says which of the file's values the user left out, so that the file and the
    // sensor's registers afterwards are not taken for a whole download.
    QStringList message;
    if (!downloaded)
        message << Tr(fileTexts::kDownloadFailed, language_);
    if (!notWritten.isEmpty())
        message << Tr(fileTexts::kRowsNotWritten, language_).arg(NamesInOneLine(notWritten));
    klt::history::Recorder::Record(klt::SeenSensor(form_.ConnectionRunner().Port(), form_.Identity()),
                                   action->action, action->before, form_.Image(),
                                   downloaded ? klt::history::Outcome::Done : klt::history::Outcome::Failed,
                                   message.join(QLatin1Char('\n')), path, action->comment, action->openId);
}

bool TParameterFiles::BackUpSensor(const QString& loadedFile) {
    const klt::ParameterImageCells& image = form_.Image();
    const std::int32_t factoryNumber = image[klt::FactoryNumberReg].value;
    // The file's name goes into the comment where the code page can hold it.
    klt::ParameterFileBytes built = klt::BuildParameterFile(Utf8(Tr(fileTexts::kBackupComment, language_)
                                                                     .arg(factoryNumber)
                                                                     .arg(QFileInfo(loadedFile).fileName())),
                                                            Today(), ImageRegisters(image));
    if (built.problem == klt::SaveProblem::CommentNotInCodePage ||
        built.problem == klt::SaveProblem::CommentTooLong)
        built = klt::BuildParameterFile(
            Utf8(Tr(fileTexts::kBackupCommentWithoutName, language_).arg(factoryNumber)), Today(),
            ImageRegisters(image));

    const QString folder = klt::BackupFolder();
    const QString path = klt::BackupFilePath(folder, factoryNumber, QDateTime::currentDateTime());
    const bool written = built.problem == klt::SaveProblem::None && QDir().mkpath(folder) &&
                         klt::WriteWholeFile(path, built.bytes);
    if (written)
        return true;
    // Without the backup a wrong file cannot be undone; the user decides.
    return AskYesNo(&form_, language_,
                    Tr(fileTexts::kBackupFailed, language_).arg(QDir::toNativeSeparators(path)),
                    Tr(fileTexts::kBackupFailedTitle, language_));
}

bool TParameterFiles::Download(const klt::FileRegisters& registers,
                               const std::shared_ptr<klt::HistoryIntent::Action>& action) {
    form_.SetPagesEnabled(false);

    klt::WaitCursor hourglass;
    // The window goes on drawing (and shows the progress) while the writes run; no input
    // reaches it before the download is over, so nothing cuts it off midway.
    auto written = std::make_shared<bool>(false);
    form_.ConnectionRunner().RunAndWait(
        "download", form_.HistoryIntents().Around(action, [written, registers](klt::Connection& c) {
            *written = c.Download(registers);
        }));
    if (*written) {
        form_.SetPagesEnabled(true);
        return true;
    }
    // The connection has let the sensor go and cleared the image; the next poll reads it in
    // full.
    hourglass.release();
    // The window's own sentence first, then what is known of each register.
    QString message = Tr(fileTexts::kDownloadFailed, language_);
    if (const std::optional<klt::StoppedWrite>& stop = form_.ConnectionRunner().State().LastStoppedWrite;
        stop && stop->confirmed < stop->addresses.size())
        message += QLatin1Char('\n') + QString::fromStdString(klt::report::DownloadStopped(
                                           static_cast<int>(stop->confirmed), stop->outcome,
                                           static_cast<int>(stop->addresses.size()), language_));
    klt::Messages::ok(&form_, message, Tr(fileTexts::kDownloadFailedTitle, language_), QMessageBox::NoIcon);
    return false;
}
