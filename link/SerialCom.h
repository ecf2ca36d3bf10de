#pragma once

#include "SerialBackend.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace klt {

// A port as the window names it: its number and, where ports go by path, the device.
struct LinkPort {
    std::uint8_t number = 0;
    std::string device;

    bool Demo() const { return number == 0; }
};

// The program names ports by an 8-bit number (0 means "no port": demo mode). On Windows the
// number is the COM number; elsewhere devices are named by path, so the number is handed out
// here the first time a path is used and stays with that path for the rest of the run. That
// is what lets a port that was unplugged be re-opened by its number at the same path.
class PortDirectory {
public:
    static PortDirectory& global();

    // The registered path; without one "\\?\COM<n>" on Windows and "" elsewhere.
    std::string deviceName(std::uint8_t port) const;
    // The number that stands for this device; 0 when the 255 numbers are all taken.
    std::uint8_t numberFor(const std::string& device);
    void clear();

private:
    std::map<std::uint8_t, std::string> paths_;
};

// One serial port, opened exclusively, at fixed line settings, with blocking transfers.
class TSerialCom {
public:
    using LineErrorReporter = std::function<void(const std::string& text, const std::string& title)>;

    explicit TSerialCom(SerialBackendFactory& factory = platformSerialFactory(),
                        PortDirectory& directory = PortDirectory::global());
    virtual ~TSerialCom();
    TSerialCom(const TSerialCom&) = delete;
    TSerialCom& operator=(const TSerialCom&) = delete;

    // Opens and at once closes the port; tells whether it exists and is free.
    bool Probe(std::uint8_t port);
    bool ProbeDevice(const std::string& device);

    bool Open(std::uint8_t port, std::uint32_t baud, std::int32_t timeoutMs);
    bool OpenDevice(const std::string& device, std::uint32_t baud, std::int32_t timeoutMs);
    bool SetTimeouts(std::int32_t ms);
    bool SetRts();
    bool ClearRts();
    bool ReadBytes(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& received);
    bool WriteBytes(const std::uint8_t* buffer, std::uint32_t count);
    void Close();

    std::uint8_t PortNumber() const { return portNumber_; }
    bool IsOpen() const { return handle_ != nullptr; }
    // The device the stored port number stands for ("" in demo mode or when unknown), as it
    // was looked up when the number was given.
    const std::string& DeviceName() const { return device_; }
    LinkPort Port() const { return {portNumber_, device_}; }

    // Framing and parity errors found by a failed read go to the user through this; the
    // window layer installs a message box, the emulator and tests may leave it empty.
    void SetLineErrorReporter(LineErrorReporter reporter);

protected:
    // Discards both port buffers; false when no port is open.
    bool Purge();
    // Takes what has arrived so far, up to count bytes, waiting up to waitMs for a first one
    // where the platform can do that cheaply; false when no port is open or the device failed.
    bool ReadArrived(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& received,
                     std::uint32_t waitMs);
    // The time-out last set on the open port.
    std::int32_t TimeoutMs() const { return timeoutMs_; }
    // Whether the last ReadBytes failed in the read call itself (device gone, no port open),
    // as opposed to a read that merely ended by time-out with fewer bytes.
    bool LastReadCallFailed() const { return lastReadCallFailed_; }

private:
    SerialBackendFactory& factory_;
    PortDirectory& directory_;
    std::uint8_t portNumber_ = 0;
    std::string device_;
    std::unique_ptr<SerialBackend> handle_;
    bool lastReadCallFailed_ = false;
    LineErrorReporter lineErrorReporter_;
    std::int32_t timeoutMs_ = 0;
};

} // namespace klt
