#include "link/SerialCom.h"

#include "link/Protocol.h"

#include <utility>

namespace klt {

PortDirectory& PortDirectory::global() {
    static PortDirectory directory;
    return directory;
}

std::string PortDirectory::deviceName(std::uint8_t port) const {
    // A path handed a number wins on Windows too: the program itself only ever opens COM
    // numbers there, but the tests register their fake devices by path on every platform.
    const auto it = paths_.find(port);
    if (it != paths_.end())
        return it->second;
#ifdef _WIN32
    // The long form also reaches ports from COM10 up, which the short name does not.
    return "\\\\?\\COM" + std::to_string(port);
#else
    return std::string();
#endif
}

std::uint8_t PortDirectory::numberFor(const std::string& device) {
    for (const auto& [number, path] : paths_)
        if (path == device)
            return number;
    for (int number = 1; number <= 255; ++number) {
        const auto n = static_cast<std::uint8_t>(number);
        if (!paths_.count(n)) {
            paths_[n] = device;
            return n;
        }
    }
    return 0;
}

void PortDirectory::clear() {
    paths_.clear();
}

TSerialCom::TSerialCom(SerialBackendFactory& factory, PortDirectory& directory)
    : factory_(factory), directory_(directory) {}

TSerialCom::~TSerialCom() {
    Close();
}

bool TSerialCom::Probe(std::uint8_t port) {
    if (port == 0)
        return false;
    return ProbeDevice(directory_.deviceName(port));
}

bool TSerialCom::ProbeDevice(const std::string& device) {
    if (device.empty())
        return false;
    return factory_.open(device) != nullptr;
}

bool TSerialCom::Open(std::uint8_t port, std::uint32_t baud, std::int32_t timeoutMs) {
    Close();
    // Re-opening the same number (after an unplug, on every poll that finds the port gone)
    // takes the path kept from the first open: the link may be on another thread than the
    // directory by then. (A number the directory did not know yet is looked up again; the
    // program only ever hands out numbers it registered.)
    if (port != portNumber_ || device_.empty())
        device_ = port == 0 ? std::string() : directory_.deviceName(port);
    portNumber_ = port;
    if (port == 0 || device_.empty())
        return false;
    handle_ = factory_.open(device_);
    if (!handle_)
        return false;
    if (!handle_->setQueueSizes(proto::kQueueSize, proto::kQueueSize) || !handle_->configureLine(baud) ||
        !SetTimeouts(timeoutMs)) {
        Close();
        return false;
    }
    return true;
}

bool TSerialCom::OpenDevice(const std::string& device, std::uint32_t baud, std::int32_t timeoutMs) {
    return Open(directory_.numberFor(device), baud, timeoutMs);
}

bool TSerialCom::SetTimeouts(std::int32_t ms) {
    if (!handle_)
        return false;
    // A negative time-out would mean "wait for ever" to some drivers; nobody asks for that.
    if (ms < 0 || !handle_->setTimeouts(static_cast<std::uint32_t>(ms))) {
        Close();
        return false;
    }
    timeoutMs_ = ms;
    return true;
}

bool TSerialCom::SetRts() {
    return handle_ && handle_->setRts(true);
}

bool TSerialCom::ClearRts() {
    return handle_ && handle_->setRts(false);
}

bool TSerialCom::ReadBytes(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& received) {
    received = 0;
    lastReadCallFailed_ = true;
    if (!handle_)
        return false;
    std::size_t got = 0;
    if (handle_->read(buffer, count, got)) {
        lastReadCallFailed_ = false;
        received = static_cast<std::uint32_t>(got);
        return received == count;
    }
    const LineErrors errors = handle_->takeLineErrors();
    if (lineErrorReporter_) {
        // These two texts are the same in every language.
        if (errors.framing)
            lineErrorReporter_("Framing Error on COM-Port", "ERROR");
        if (errors.parity)
            lineErrorReporter_("Parity Error on COM-Port", "ERROR");
    }
    return false;
}

bool TSerialCom::WriteBytes(const std::uint8_t* buffer, std::uint32_t count) {
    if (!handle_)
        return false;
    std::size_t written = 0;
    if (!handle_->write(buffer, count, written))
        return false;
    handle_->drain();
    return written == count;
}

void TSerialCom::Close() {
    handle_.reset();
}

bool TSerialCom::Purge() {
    return handle_ && handle_->purge();
}

bool TSerialCom::ReadArrived(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& received,
                             std::uint32_t waitMs) {
    received = 0;
    std::size_t got = 0;
    if (!handle_ || !handle_->readArrived(buffer, count, got, waitMs))
        return false;
    received = static_cast<std::uint32_t>(got);
    return true;
}

void TSerialCom::SetLineErrorReporter(LineErrorReporter reporter) {
    lineErrorReporter_ = std::move(reporter);
}

} // namespace klt
