#include "app/MainForm.h"

#include "ui_MainForm.h"

#include <QTimer>

namespace {
constexpr int kPollMs = 1000;
} // namespace

void TMainForm::IdleFunction() {
    Timer1->setInterval(kPollMs);
    // The connection supervisor's poll joins here; until then a tick only keeps the pace.
}

void TMainForm::ResetConnection() {
    SensorConnected = false;
    ui->ParameterPage->setEnabled(false);
    MissedPolls = 0;
}
