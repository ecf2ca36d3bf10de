#pragma once

#include "connection/Connection.h"
#include "model/ImageTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QTimer;
namespace klt {
class ConnectionThread;
}

// What the pages ask of the sensor, put to the connection as its requests: the edits (a later
// edit of the same field replacing one that still waits), the work the user waits for, and
// the state a page changes.
class TPageRequests {
public:
    // pollTimer: the poll's clock, held off while a page waits for the user.
    TPageRequests(klt::ConnectionThread& connection, QTimer& pollTimer)
        : connection_(connection), pollTimer_(pollTimer) {}

    klt::ParameterImageCells* EditedImage();
    void Edit(std::string what, klt::Connection::ImageChange change, std::vector<int> registers,
              std::function<void()> then);
    void WriteSpecial(std::string what, std::uint8_t address, std::int32_t value);
    void Run(std::string what, std::function<void(klt::Connection&)> work);
    void SetMissedPolls(std::uint32_t count);
    void RememberFactoryNumber(std::int32_t factoryNumber);
    void PausePolling();
    void ResumePolling();

private:
    klt::ConnectionThread& connection_;
    QTimer& pollTimer_;
};
