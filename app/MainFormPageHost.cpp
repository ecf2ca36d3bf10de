#include "app/MainFormPageHost.h"

#include "connectionthread/ConnectionThread.h"

#include <QTimer>

#include <algorithm>

klt::ParameterImageCells* TMainFormPageHost::EditedImage() {
    klt::ConnectionThread& connection = form_.ConnectionRunner();
    return connection.Link() ? &connection.Image() : nullptr;
}

void TMainFormPageHost::Edit(std::string what, klt::Connection::ImageChange change,
                             std::vector<int> registers, std::function<void()> then) {
    klt::ConnectionThread& connection = form_.ConnectionRunner();
    // The field's edit, named by what it writes: a later one of the same field replaces it
    // while it waits.
    std::string key = what;
    for (int reg : registers)
        key += ' ' + std::to_string(reg);
    connection.Post(
        what,
        [what, change = std::move(change), registers = std::move(registers)](klt::Connection& c) {
            c.WriteEdit(what, change, registers);
        },
        std::move(then), std::move(key));
}

void TMainFormPageHost::WriteSpecial(std::string what, std::uint8_t address, std::int32_t value) {
    form_.ConnectionRunner().Post(
        what, [what, address, value](klt::Connection& c) { c.WriteSpecial(what, address, value); });
}

void TMainFormPageHost::Run(std::string what, std::function<void(klt::Connection&)> work) {
    form_.ConnectionRunner().RunAndWait(std::move(what), std::move(work));
}

void TMainFormPageHost::SetMissedPolls(std::uint32_t count) {
    // The window's copy answers at once; the connection takes the count in its turn.
    form_.MissedPolls = count;
    form_.ConnectionRunner().Post("missed polls",
                                  [count](klt::Connection& c) { c.MutableState().MissedPolls = count; });
}

void TMainFormPageHost::RememberFactoryNumber(std::int32_t factoryNumber) {
    form_.ConnectionRunner().Post("factory number",
                                  [factoryNumber](klt::Connection& c) { c.SensorRenumbered(factoryNumber); });
}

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
