/*
 * A dialog whose two buttons set choice_ to 0 or 1 and accept. It has no close button.
 */
#include "app/LanguageSelect.h"

#include "ui_LanguageSelect.h"

#include "widgets/AccessKeys.h"
#include "widgets/WindowFit.h"

TLanguageSelect::TLanguageSelect(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TLanguageSelect>()) {
    ui->setupUi(this);
    klt::AssignAccessKeys(this);
    // The size is the largest of the layout's hint, 201 by 92, and the title's width, so the title
    // is never clipped.
    setFixedSize(sizeHint().expandedTo(QSize(201, 92)).expandedTo(QSize(klt::TitleWidth(this), 0)));
    connect(ui->Englishbutton, &QPushButton::clicked, this, &TLanguageSelect::EnglishbuttonClick);
    connect(ui->Deutschbutton, &QPushButton::clicked, this, &TLanguageSelect::DeutschbuttonClick);
    ui->Englishbutton->setFocus();
}

TLanguageSelect::~TLanguageSelect() = default;

void TLanguageSelect::EnglishbuttonClick() {
    choice_ = 0;
    accept();
}

void TLanguageSelect::DeutschbuttonClick() {
    choice_ = 1;
    accept();
}
