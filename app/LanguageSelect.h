#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>

namespace Ui {
class TLanguageSelect;
}

// First-run choice of the user-interface language. There is no way out but one of the two
// buttons: without a language the program could not speak to the user at all.
class TLanguageSelect : public QDialog {
    Q_OBJECT

public:
    explicit TLanguageSelect(QWidget* parent = nullptr);
    ~TLanguageSelect() override;

    // 0 English, 1 German; 0 until a button is pressed.
    std::uint8_t Choice() const { return choice_; }

public slots:
    void EnglishbuttonClick();
    void DeutschbuttonClick();
    // Escape and the window manager's close would leave the program without a language.
    void reject() override {}

private:
    std::unique_ptr<Ui::TLanguageSelect> ui;
    std::uint8_t choice_ = 0;
};
