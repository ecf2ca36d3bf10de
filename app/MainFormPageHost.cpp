#include "app/MainFormPageHost.h"

#include <QTimer>

void TMainFormPageHost::PausePolling() {
    form_.Timer1->stop();
}

void TMainFormPageHost::ResumePolling() {
    form_.Timer1->start();
}

QString TMainFormPageHost::FunctionDescription(int number) const {
    return messages_.functionDescription ? messages_.functionDescription(number) : QString();
}

klt::PageHost::FunctionShown TMainFormPageHost::ShownFunction(int number) const {
    return messages_.shownFunction ? messages_.shownFunction(number) : FunctionShown{};
}

void TMainFormPageHost::RerunOutputEdits(int channel) {
    if (messages_.rerunOutputEdits)
        messages_.rerunOutputEdits(channel);
}
