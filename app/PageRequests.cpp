#include "app/PageRequests.h"

#include "connectionthread/ConnectionThread.h"

#include <QTimer>

klt::ParameterImageCells* TPageRequests::EditedImage() {
    return connection_.Link() ? &connection_.Draft() : nullptr;
}

void TPageRequests::Edit(std::string what, klt::Connection::ImageChange change, std::vector<int> registers,
                         std::function<void()> then) {
    // The field's edit, named by what it writes: a later one of the same field replaces it
    // while it waits.
    std::string key = what;
    for (int reg : registers)
        key += ' ' + std::to_string(reg);
    connection_.Post(
        what,
        [what, change = std::move(change), registers = std::move(registers)](klt::Connection& c) {
            c.WriteEdit(what, change, registers);
        },
        std::move(then), std::move(key));
}

void TPageRequests::WriteSpecial(std::string what, std::uint8_t address, std::int32_t value) {
    connection_.Post(what,
                     [what, address, value](klt::Connection& c) { c.WriteSpecial(what, address, value); });
}

void TPageRequests::Run(std::string what, std::function<void(klt::Connection&)> work) {
    connection_.RunAndWait(std::move(what), std::move(work));
}

void TPageRequests::SetMissedPolls(std::uint32_t count) {
    // The window's copy answers at once; the connection takes the count in its turn.
    connection_.MutableState().MissedPolls = count;
    connection_.Post("missed polls", [count](klt::Connection& c) { c.MutableState().MissedPolls = count; });
}

void TPageRequests::RememberFactoryNumber(std::int32_t factoryNumber) {
    connection_.Post("factory number",
                     [factoryNumber](klt::Connection& c) { c.SensorRenumbered(factoryNumber); });
}

void TPageRequests::PausePolling() {
    pollTimer_.stop();
}

void TPageRequests::ResumePolling() {
    pollTimer_.start();
}
