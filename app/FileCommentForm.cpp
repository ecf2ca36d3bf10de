/*
 * A dialog that asks for a parameter file's comment, keeps it within kMaxCommentBytes as the file
 * will store it, and does not close until the encoder accepts it. Each edit passes through
 * OnCommentChanged, which counts the text with StoredLength and, when the count is over, cuts what
 * was just typed or pasted before the cursor. On any way out, done() asks JudgeComment, which runs
 * EncodeComment on the UTF-8 text and selects a refused character in the field; any problem keeps
 * the dialog open with a warning.
 */
#include "app/FileCommentForm.h"

#include "ui_FileCommentForm.h"

#include "files/ParameterFile.h"
#include "i18n/FileTexts.h"
#include "widgets/AccessKeys.h"
#include "widgets/Messages.h"
#include "widgets/WindowFit.h"

#include <QApplication>
#include <QTextCursor>

#include <algorithm>

namespace fileTexts = klt::i18n::files;
using klt::i18n::Tr;

namespace {

// A line break is stored as carriage return and line feed.
int StoredWeight(QChar character) {
    // A lone CR or LF therefore costs two stored bytes, the same as a CR LF pair.
    return character == QLatin1Char('\n') || character == QLatin1Char('\r') ? 2 : 1;
}

} // namespace

TFileCommentForm::TFileCommentForm(std::uint8_t language, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFileCommentForm>()), language_(language) {
    ui->setupUi(this);
    setWindowTitle(Tr(fileTexts::kCommentCaption, language));
    ui->Label1->setText(Tr(fileTexts::kCommentPrompt, language));
    klt::AssignAccessKeys(this);
    // The dialog is widened to at least the title's width so the caption is not cut; the height
    // stays as designed.
    resize(size().expandedTo(QSize(klt::TitleWidth(this), 0)));
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CommentField, &QPlainTextEdit::textChanged, this, &TFileCommentForm::OnCommentChanged);
    ui->CommentField->setFocus();
}

TFileCommentForm::~TFileCommentForm() = default;

QString TFileCommentForm::Comment() const {
    return ui->CommentField->toPlainText();
}

// Example: "a\r\nb" counts 1 + 2 + 1 = 4; a lone "\r" or "\n" also counts 2, and a surrogate pair
// counts 1 through its high half.
int TFileCommentForm::StoredLength(const QString& text) {
    int length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text[i];
        // One character, however many UTF-16 units it takes.
        if (character.isLowSurrogate())
            continue;
        // A CR LF pair is stepped over as one line break.
        if (character == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        length += StoredWeight(character);
    }
    return length;
}

void TFileCommentForm::OnCommentChanged() {
    // The removals below fire textChanged again; this flag makes those nested calls return at
    // once.
    if (trimming_)
        return;
    const QString text = Comment();
    int excess = StoredLength(text) - static_cast<int>(klt::kMaxCommentBytes);
    if (excess <= 0)
        return;
    // Like a field with a maximum length: what was just typed or pasted, before the cursor,
    // does not go in.
    QTextCursor cursor = ui->CommentField->textCursor();
    const qsizetype end = cursor.position();
    qsizetype start = end;
    // Walks back from the cursor until the excess is paid, taking a surrogate pair as one
    // character; a line break pays two. If the count is 3 over after "xyz" was pasted before the
    // cursor, just "xyz" is removed.
    while (excess > 0 && start > 0) {
        const QChar character = text[start - 1];
        --start;
        if (character.isLowSurrogate() && start > 0 && text[start - 1].isHighSurrogate())
            --start;
        excess -= StoredWeight(character);
    }
    trimming_ = true;
    cursor.setPosition(static_cast<int>(start));
    cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (excess > 0) {
        // Nothing before the cursor to give back (text set with the cursor at the start).
        cursor.movePosition(QTextCursor::End);
        // Trims from the end one character at a time, reading the text again after each deletion
        // to get the weight of the new last character.
        while (excess > 0 && cursor.position() > 0) {
            const QString all = Comment();
            excess -= StoredWeight(all.back());
            cursor.deletePreviousChar();
        }
    }
    trimming_ = false;
    ui->CommentField->setTextCursor(cursor);
    // The beep tells the user that some input was dropped.
    QApplication::beep();
}

QString TFileCommentForm::JudgeComment() {
    const QString comment = Comment();
    const QByteArray utf8 = comment.toUtf8();
    const klt::StoredComment stored = klt::EncodeComment(std::string_view(utf8.constData(), utf8.size()));
    switch (stored.problem) {
    case klt::SaveProblem::None:
        return {};
    case klt::SaveProblem::CommentNotInCodePage:
        if (stored.refusal) {
            const klt::Cp1252Refusal& refusal = *stored.refusal;
            // The refusal gives a UTF-8 byte offset; decoding the bytes before it gives the UTF-16
            // position the cursor needs.
            const int at = static_cast<int>(QString::fromUtf8(utf8.constData(), refusal.byteOffset).size());
            const QString character = QString::fromStdString(refusal.character);
            QTextCursor cursor = ui->CommentField->textCursor();
            cursor.setPosition(at);
            // The selection spans the refused character, at least one unit when its text is empty,
            // so the user sees what to change.
            cursor.setPosition(at + static_cast<int>(std::max<qsizetype>(character.size(), 1)),
                               QTextCursor::KeepAnchor);
            ui->CommentField->setTextCursor(cursor);
            if (refusal.reason == klt::Cp1252Refusal::Reason::NotInCodePage && !character.isEmpty())
                return Tr(fileTexts::kCommentCharacterRefused, language_).arg(character);
        }
        return Tr(fileTexts::kCommentUnreadable, language_);
    case klt::SaveProblem::CommentTooLong:
        return Tr(fileTexts::kCommentTooLong, language_);
    // InvalidDate does not concern the comment, so it passes here.
    case klt::SaveProblem::InvalidDate:
        break;
    }
    return {};
}

void TFileCommentForm::done(int result) {
    // Every way out (OK, Escape, the close box) leads on to the save, so every way is judged.
    const QString problem = JudgeComment();
    // Returning without QDialog::done keeps the dialog open with the text as typed, even after
    // Escape or the close box.
    if (!problem.isEmpty()) {
        klt::Messages::ok(this, problem, Tr(fileTexts::kCommentCaption, language_), QMessageBox::Warning);
        ui->CommentField->setFocus();
        return;
    }
    QDialog::done(result);
}
