#pragma once

#include "connection/Connection.h"
#include "link/LinkOwner.h"
#include "pages/PageHost.h"
#include "support/LinkRig.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace klt::test {

// A page host without the main window: the link is the scripted fake box on the virtual
// clock, and everything a page asks of the window is recorded for the test to read.
class FakePageHost final : public PageHost, private ConnectionListener {
public:
    FakePageHost();

    LinkRig rig;
    LinkOwner owner;
    // The edits run through the connection's rules at once, on the virtual clock.
    Connection connection{owner, this};

    bool updating = false;
    std::uint8_t language = 0;
    bool connected = true;
    std::uint32_t missedPolls = 0;
    QList<bool> outcomes;  // every edit's outcome, in order: accepted, or refused
    int pollingPaused = 0; // PausePolling calls not yet resumed
    std::int32_t rememberedFactoryNumber = -16;

    ParameterImageCells& cells() { return rig.com.ParameterImage; }
    // The frames the box received, as "W 1 1000" / "R 73".
    QStringList frames() const;
    void clearFrames() { rig.fake.clearLogs(); }

    bool UpdatingControls() const override { return updating; }
    std::uint8_t Language() const override { return language; }
    bool SensorConnected() const override { return connected; }
    ParameterImageCells* EditedImage() override { return owner.Link() ? &rig.com.ParameterImage : nullptr; }
    void Edit(std::string what, Connection::ImageChange change, std::vector<int> registers,
              std::function<void()> then) override;
    void WriteSpecial(std::string what, std::uint8_t address, std::int32_t value) override;
    void Run(std::string what, std::function<void(Connection&)> work) override;
    void SetMissedPolls(std::uint32_t count) override { missedPolls = count; }
    void PausePolling() override { ++pollingPaused; }
    void ResumePolling() override { --pollingPaused; }
    void RememberFactoryNumber(std::int32_t number) override { rememberedFactoryNumber = number; }

private:
    void PendingChanged(bool pending) override;
    void WriteRefused() override;
};

} // namespace klt::test
