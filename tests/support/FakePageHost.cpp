#include "support/FakePageHost.h"

#include <QtGlobal>

namespace klt::test {

FakePageHost::FakePageHost() {
    owner.SetLink(&rig.com);
    // Two exchanges at once are a bug in the page: no test may pass over one.
    owner.SetRefusalReporter([](const std::string& running, const std::string& refused) {
        qFatal("link: \"%s\" started while \"%s\" is running", refused.c_str(), running.c_str());
    });
}

void FakePageHost::Edit(std::string what, Connection::ImageChange change, std::vector<int> registers,
                        std::function<void()> then) {
    connection.WriteEdit(what, change, registers);
    if (then)
        then();
}

void FakePageHost::WriteSpecial(std::string what, std::uint8_t address, std::int32_t value) {
    connection.WriteSpecial(what, address, value);
}

void FakePageHost::Run(std::string, std::function<void(Connection&)> work) {
    work(connection);
}

void FakePageHost::PendingChanged(bool pending) {
    // Every edit the sensor took in full marks the changes pending.
    if (pending)
        outcomes << true;
}

void FakePageHost::WriteRefused() {
    outcomes << false;
    // What the window does: a refused write ends the connection until the next poll.
    connected = false;
}

QStringList FakePageHost::frames() const {
    QStringList out;
    for (const FakeSerial::Frame& frame : rig.fake.frames()) {
        if (frame.isWrite())
            out << QStringLiteral("W %1 %2").arg(frame.address()).arg(frame.value());
        else if (frame.isRead())
            out << QStringLiteral("R %1").arg(frame.address());
    }
    return out;
}

} // namespace klt::test
