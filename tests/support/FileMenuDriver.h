#pragma once

#include "files/ParameterFile.h"
#include "widgets/Messages.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDialog;
class TMainForm;

namespace klt::test {

// Works the File menu's Open and Save as as a user would, through the messages facade: picks
// the file in the file dialog, types the comment, answers the questions and the confirmation,
// and keeps what every dialog and box showed. Message boxes are answered with OK.
struct FileMenuDriver {
    explicit FileMenuDriver(TMainForm& form);
    ~FileMenuDriver();
    FileMenuDriver(const FileMenuDriver&) = delete;
    FileMenuDriver& operator=(const FileMenuDriver&) = delete;

    // Answers.
    QString file;             // picked in the next file dialog; empty cancels it
    QString comment;          // typed into the comment dialog
    bool confirm = true;      // Yes in the download confirmation
    bool keepIdentity = true; // the box that keeps the sensor's factory number and calibration
    // Rows of the confirmation's table to clear (by their field's name), after the box.
    QStringList untick;
    bool answerYes = true; // Yes in the overwrite and backup questions
    // Takes over the comment dialog when set; returns the dialog's result.
    std::function<int(QDialog&)> onComment;

    // What was shown.
    struct Confirmation {
        QString caption, dateLabel, date, storedLabel, text, notice, question, yes, no;
        // The difference table as the answer left it: its caption and one "field: before ->
        // after" per row, the fields of the rows cleared; whether the box was there, and
        // whether Yes could be pressed. The factory numbers of sensor and file above it all.
        QString differencesLabel;
        QStringList rows;
        bool keepBoxShown = false;
        bool yesEnabled = true;
        QStringList cleared;
        QString factoryNumbers;
        QStringList headers; // the table's column headers and their tool-tips
    };
    struct Question {
        QString text, title, yes, no;
    };
    struct Comment {
        QString caption, prompt, button;
    };
    QStringList dialogs;      // object names, in order
    QStringList startFolders; // where each file dialog started
    std::optional<Confirmation> confirmation;
    std::optional<Comment> commentDialog;
    QList<Question> questions;
    QList<Messages::Request> boxes;

    // The menu items, triggered as the user would.
    void save(const QString& path, const QString& commentText);
    void open(const QString& path, bool yes);

    void forget();

private:
    TMainForm& form_;
};

// A parameter file as the program writes it, for tests that need one on disk.
bool WriteParameterFile(const QString& path, const FileRegisters& registers, const QString& comment = {});
// The registers a test file holds: distinct in every register, none zero.
FileRegisters DistinctRegisters(std::int32_t seed);
// The image's 42 register values.
FileRegisters ImageValues(const TMainForm& form);

} // namespace klt::test
