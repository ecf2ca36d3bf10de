#include "app/MainFormPageHost.h"

#include "pages/FunctionPage.h"
#include "pages/OutputPage.h"

#include "widgets/RadioGroup.h"

#include <QLineEdit>
#include <QTimer>

void TMainFormPageHost::PausePolling() {
    form_.Timer1->stop();
}

void TMainFormPageHost::ResumePolling() {
    form_.Timer1->start();
}

QString TMainFormPageHost::FunctionDescription(int number) const {
    const TFunctionPage* page = form_.FunctionPage(number);
    return page ? page->Description() : QString();
}

klt::PageHost::FunctionShown TMainFormPageHost::ShownFunction(int number) const {
    const TFunctionPage* page = form_.FunctionPage(number);
    if (!page)
        return {};
    return {page->FunctionKind()->itemIndex(), page->MinPosition()->text(), page->MaxPosition()->text()};
}

void TMainFormPageHost::RerunOutputEdits(int channel) {
    if (TOutputPage* page = form_.OutputPage(channel))
        page->RerunEdits();
}
