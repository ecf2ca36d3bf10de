#pragma once

#include <QString>

#include <cstdint>

namespace klt {

class LinkOwner;

// What a parameter page may use of the window that holds it, and nothing more.
class PageHost {
public:
    virtual ~PageHost() = default;

    // Set while the program itself fills the controls; every handler returns at once then,
    // so that nothing the program writes is taken for a user edit.
    virtual bool UpdatingControls() const = 0;
    // 0 English, 1 German.
    virtual std::uint8_t Language() const = 0;
    virtual bool SensorConnected() const = 0;

    // Every exchange with the sensor goes through here.
    virtual LinkOwner& Link() = 0;
    // The one outcome of an edit's writes: all accepted marks the changes pending; a refused
    // one shows the communication error and drops the pending changes and the connection.
    virtual void WriteOutcome(bool accepted) = 0;
    // The same for an edit of several writes: the sensor took the first anyAccepted of them
    // when allAccepted is false. What it took is in its working registers, unstored.
    virtual void EditOutcome(bool allAccepted, bool /*anyAccepted*/) { WriteOutcome(allAccepted); }
    // A field left with bad text sets kBadEntryMissedPolls, which keeps the disconnect warning away while
    // the user corrects it; a good text sets 0.
    virtual void SetMissedPolls(std::uint32_t count) = 0;
    // Handlers that run more than an exchange or two hold the poll off meanwhile.
    virtual void PausePolling() = 0;
    virtual void ResumePolling() = 0;

    // Fills every page again from the image.
    virtual void ShowParameters() = 0;
    // A DAC's output type changed (item index, -1 for none): its channel's pages follow.
    virtual void ShowOutputType(int channel, int typeIndex) = 0;
    // The output's start, end and error values written again, encoded against the DAC range
    // the image now holds, as after a change of that range: the three change handlers of the
    // output page (channel 1 or 2) run in that order, each with its own writes and outcome.
    // Call it while no exchange runs.
    virtual void RerunOutputEdits(int channel) = 0;
    // "<kind> <source>" of function 1 or 2, as the output pages describe what drives them.
    virtual QString FunctionDescription(int number) const = 0;
    // The factory number the sensor now holds, so the next poll does not take it (or the one
    // its EEPROM holds until the changes are stored) for another.
    virtual void RememberFactoryNumber(std::int32_t factoryNumber) = 0;

    // What the page of function 1 or 2 shows: the kind selected in its hidden group (-1 for
    // none) and the texts of its start and end fields. A new velocity window rescales the
    // points of a velocity function from these.
    struct FunctionShown {
        int kind = -1;
        QString start;
        QString end;
    };
    virtual FunctionShown ShownFunction(int number) const = 0;
    // The factory-settings buttons of the Extended page.
    virtual void ReadFactorySettings() = 0;
    virtual void WriteFactorySettings() = 0;
};

} // namespace klt
