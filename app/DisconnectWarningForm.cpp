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

TDisconnectWarningForm::TDisconnectWarningForm(klt::TAnalogCom& com, SensorProbe probe, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TDisconnectWarningForm>()), com_(com), probe_(std::move(probe)) {
    ui->setupUi(this);
    ui->Label->setText(QString::fromUtf8(klt::i18n::kDisconnectWarning));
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
    if (!answers)
        return;
    if (*answers) {
        accept();
        return;
    }
    klt::Messages::ok(this, QString::fromUtf8(klt::i18n::kSensorStillMissing),
                      QString::fromUtf8(klt::i18n::kSensorStillMissingTitle), QMessageBox::Critical);
}
