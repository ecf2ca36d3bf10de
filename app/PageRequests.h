#pragma once

#include "connection/Connection.h"
#include "model/ImageTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace klt {
class ConnectionThread;
}

// What the pages ask of the sensor, put to the connection as its requests: the edits (a later
// edit of the same field replacing one that still waits), the work the user waits for, and
// the state a page changes.
class TPageRequests {
public:
    explicit TPageRequests(klt::ConnectionThread& connection) : connection_(connection) {}

    klt::ParameterImageCells* EditedImage();
    void Edit(std::string what, klt::Connection::ImageChange change, std::vector<int> registers,
              std::function<void()> then);
    void WriteSpecial(std::string what, std::uint8_t address, std::int32_t value);
    void Run(std::string what, std::function<void(klt::Connection&)> work);
    void SetMissedPolls(std::uint32_t count);
    void RememberFactoryNumber(std::int32_t factoryNumber);

private:
    klt::ConnectionThread& connection_;
};
