#pragma once

#include "connection/Connection.h"
#include "model/ImageTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace klt {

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

    // The image the pages show and edit; null while no link is open.
    virtual ParameterImageCells* EditedImage() = 0;
    // Every exchange with the sensor goes through the connection, in the order asked:
    // an edit's writes (Connection::WriteEdit), queued behind what runs. While it waits, a
    // later edit with the same what and registers takes its place: the sensor gets the latest
    // text. The outcome (changes pending, or the communication error) is the connection's;
    // then runs on the window's side once the edit is over.
    virtual void Edit(std::string what, Connection::ImageChange change, std::vector<int> registers,
                      std::function<void()> then = {}) = 0;
    // One value to a special address, as an edit.
    virtual void WriteSpecial(std::string what, std::uint8_t address, std::int32_t value) = 0;
    // Other work on the link that the user waits for (a DAC command, a magnet reading): work
    // runs where the link is, after everything asked before, in a session it opens itself;
    // the call returns once it is over. The window goes on drawing meanwhile.
    virtual void Run(std::string what, std::function<void(Connection&)> work) = 0;
    // A field left with bad text sets kBadEntryMissedPolls, which keeps the disconnect warning away while
    // the user corrects it; a good text sets 0.
    virtual void SetMissedPolls(std::uint32_t count) = 0;
    // Handlers that run more than an exchange or two hold the poll off meanwhile.
    virtual void PausePolling() = 0;
    virtual void ResumePolling() = 0;

    // The factory number the sensor now holds, so the next poll does not take it (or the one
    // its EEPROM holds until the changes are stored) for another.
    virtual void RememberFactoryNumber(std::int32_t factoryNumber) = 0;
};

} // namespace klt
