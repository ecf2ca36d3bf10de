#pragma once

#include <QDialog>

#include <cstdint>

class QPushButton;
class QTextBrowser;

// The user's manual, offline: the user sections of the README as the program was built with
// them, in German where a German text exists. It stays open beside the main window.
class TManualForm : public QDialog {
    Q_OBJECT

public:
    explicit TManualForm(QWidget* parent = nullptr);

    // Loads the text and the captions for the language (0 English, 1 German; any other
    // number reads English).
    void SetLanguage(std::uint8_t language);

    // The resource that holds the manual for the language; the English one where no
    // translation exists.
    static QString ManualResource(std::uint8_t language);

private:
    QTextBrowser* text_;
    QPushButton* close_;
};
