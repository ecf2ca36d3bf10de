#include "app/MainForm.h"

#include "app/SensorTestDlg.h"

#include <QTimer>

void TMainForm::TestSensorClick() {
    // The window is modal, so the menu cannot start a second test; code could.
    if (sensorTest_)
        return;
    Timer1->stop();
    {
        TSensorTestDlg dialog(LanguageIndex, this);
        sensorTest_ = &dialog;
        // The readings follow each other on the wire with nothing in between: no poll runs
        // while the test does.
        dialog.Run(connection_);
        sensorTest_ = nullptr;
    }
    if (closeAfterTest_) {
        // This window was asked to close while the test ran; now nothing uses it any more.
        close();
        return;
    }
    Timer1->start();
}
