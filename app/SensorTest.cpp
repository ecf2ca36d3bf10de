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
        {
            // One session for the whole test: the readings follow each other on the wire with
            // nothing in between, and anything else that tried to reach the link meanwhile
            // would be refused loudly.
            const klt::LinkOwner::Session session = link_.Begin("sensor test");
            dialog.Run(session);
        }
        sensorTest_ = nullptr;
    }
    if (closeAfterTest_) {
        // This window was asked to close while the test ran; now nothing uses it any more.
        close();
        return;
    }
    Timer1->start();
}
