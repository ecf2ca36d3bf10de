#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace klt {

// Line errors that the driver reports and clears on query. Only these two are ever shown.
struct LineErrors {
    bool framing = false;
    bool parity = false;
};

// One open serial device: the "port handle" of TSerialCom. Destroying it closes the device.
// Every call blocks the caller for at most the configured time-outs.
class SerialBackend {
public:
    virtual ~SerialBackend() = default;

    virtual bool setQueueSizes(std::uint32_t input, std::uint32_t output) = 0;
    // 8N1, raw bytes, no flow control of any kind, DTR and RTS off, no special characters.
    virtual bool configureLine(std::uint32_t baud) = 0;
    // Interval and total read time-out and total write time-out, all set to ms.
    virtual bool setTimeouts(std::uint32_t ms) = 0;
    virtual bool setRts(bool raised) = 0;
    // Returns false when the read call itself fails (device gone, I/O error); a read that
    // ends by time-out with fewer bytes is a success with a smaller count.
    virtual bool read(std::uint8_t* buffer, std::size_t count, std::size_t& received) = 0;
    // Takes up to count bytes that have arrived. With nothing there yet it may wait up to
    // waitMs for a first byte (a backend that cannot wait cheaply returns at once), never
    // for more than that one.
    virtual bool readArrived(std::uint8_t* buffer, std::size_t count, std::size_t& received,
                             std::uint32_t waitMs) = 0;
    virtual bool write(const std::uint8_t* buffer, std::size_t count, std::size_t& written) = 0;
    // Returns once every written byte has left the driver.
    virtual bool drain() = 0;
    // Discards both the transmit and the receive buffer without aborting anything.
    virtual bool purge() = 0;
    // Reports and clears the driver's error state.
    virtual LineErrors takeLineErrors() = 0;
};

// The seam where tests put a scripted port in place of the platform's.
class SerialBackendFactory {
public:
    virtual ~SerialBackendFactory() = default;
    // Opens the device for exclusive use; nullptr when it is missing, busy or not a port.
    virtual std::unique_ptr<SerialBackend> open(const std::string& device) = 0;
};

// The platform's own factory (POSIX termios or Win32).
SerialBackendFactory& platformSerialFactory();

} // namespace klt
