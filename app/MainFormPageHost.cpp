/*
 * Pauses and resumes polling by stopping and restarting the form's poll timer.
 */
#include "app/MainFormPageHost.h"

#include <QTimer>

void TMainFormPageHost::PausePolling() {
    form_.PollTimer().stop();
}

void TMainFormPageHost::ResumePolling() {
    form_.PollTimer().start();
}
