#include "app/DisconnectWarningForm.h"

#include "ui_DisconnectWarningForm.h"

#include "i18n/DialogTexts.h"
#include "widgets/AccessKeys.h"
#include "widgets/Messages.h"
#include "widgets/WaitCursor.h"
#include "widgets/WindowFit.h"

#include <algorithm>

namespace {

// The designed client area; the layout may make it larger for a larger font, never smaller.
constexpr int kClientWidth = 313;
constexpr int kClientHeight = 138;

} // namespace

TDisconnectWarningForm::TDisconnectWarningForm(klt::TAnalogCom& com, SensorProbe probe, QWidget* parent,
                                               std::uint8_t language)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TDisconnectWarningForm>()), com_(com), probe_(std::move(probe)),
      language_(language) {
    ui->setupUi(this);
    using klt::i18n::Tr;
    setWindowTitle(Tr(klt::i18n::kDisconnectWarningTitle, language_));
    ui->Label->setText(Tr(klt::i18n::kDisconnectWarning, language_));
    ui->UpdateButton->setText(Tr(klt::i18n::kDisconnectWrite, language_));
    ui->AbortButton->setText(Tr(klt::i18n::kDisconnectAbort, language_));
    klt::AssignAccessKeys(this);
    connect(ui->UpdateButton, &QPushButton::clicked, this, &TDisconnectWarningForm::UpdateButtonClick);
    connect(ui->AbortButton, &QPushButton::clicked, this, &QDialog::reject);

    // The label wraps, so its height follows the width: fix the width first, then ask the
    // layout how tall the wrapped text makes the window.
    const int width = std::max({kClientWidth, minimumSizeHint().width(), klt::TitleWidth(this)});
    const int height =
        std::max(kClientHeight,
                 layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height());
    setFixedSize(width, height);
}

TDisconnectWarningForm::~TDisconnectWarningForm() = default;

void TDisconnectWarningForm::UpdateButtonClick() {
    klt::WaitCursor hourglass;
    ui->UpdateButton->setEnabled(false);
    const std::optional<bool> answers = probe_ ? probe_(ui->AbortButton) : std::optional<bool>(false);
    ui->UpdateButton->setEnabled(true);
    hourglass.release();
    if (answers && *answers) {
        accept();
        return;
    }
    if (answers)
        klt::Messages::ok(this, klt::i18n::Tr(klt::i18n::kSensorStillMissing, language_),
                          klt::i18n::Tr(klt::i18n::kErrorTitle, language_), QMessageBox::Critical);
    // Disabled while it waited, the button gave the focus (and with it the default) to
    // Abort: Enter would then throw the changes away. It takes both back.
    ui->UpdateButton->setDefault(true);
    ui->UpdateButton->setFocus();
}
