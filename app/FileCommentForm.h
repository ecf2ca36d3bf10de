#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

namespace Ui {
class TFileCommentForm;
}

// Asks for the comment that is stored with the parameters. The field takes no more than a
// file can hold (512 characters, a line break counting two, as it is stored), and the dialog
// does not close on a character the file's code page lacks: it names the character and puts
// the cursor on it. However it is closed, the save goes on with the text.
class TFileCommentForm : public QDialog {
    Q_OBJECT

public:
    explicit TFileCommentForm(std::uint8_t language, QWidget* parent = nullptr);
    ~TFileCommentForm() override;

    QString Comment() const;

    // Characters the text takes in a file; a line break counts two.
    static int StoredLength(const QString& text);

    void done(int result) override;

private:
    void OnCommentChanged();
    // Empty when the text can be stored; otherwise the message, with the cursor moved to the
    // place it speaks of.
    QString JudgeComment();

    std::unique_ptr<Ui::TFileCommentForm> ui;
    std::uint8_t language_;
    bool trimming_ = false;
};
