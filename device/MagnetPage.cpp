/*
 * Builds the Magnet detection page from its generated form, gives it the object name of its tab
 * and widens six value fields to eleven characters each.
 */
#include "device/MagnetPage.h"

#include "ui_MagnetPage.h"

#include "app/EditWidth.h"

namespace {
constexpr int kValueChars = 11;
} // namespace

TMagnetPage::TMagnetPage(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TMagnetPage>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("AdConverter"));
    for (QLineEdit* edit : {ui->EditVqmMinPeak, ui->EditBallufMinPeak, ui->EditThresholdPeak,
                            ui->EditThresholdPWM, ui->EditInputVoltage, ui->EditTemperature})
        klt::SetEditWidthInChars(edit, kValueChars);
}

TMagnetPage::~TMagnetPage() = default;
