#include "link/SerialBackend.h"

#include <algorithm>
#include <utility>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace klt {

namespace {

// ReadFile and WriteFile take a DWORD count; larger requests are served in part, which the
// caller sees as a short transfer.
DWORD clampedCount(std::size_t count) {
    return static_cast<DWORD>(std::min<std::size_t>(count, MAXDWORD));
}

class Win32SerialBackend final : public SerialBackend {
public:
    explicit Win32SerialBackend(HANDLE handle) : handle_(handle) {}
    ~Win32SerialBackend() override { CloseHandle(handle_); }

    Win32SerialBackend(const Win32SerialBackend&) = delete;
    Win32SerialBackend& operator=(const Win32SerialBackend&) = delete;

    bool setQueueSizes(std::uint32_t input, std::uint32_t output) override {
        return SetupComm(handle_, input, output) != FALSE;
    }

    // Built from nothing rather than from the port's current state, so that whatever the
    // last program left behind (flow control, replacement characters) cannot leak in.
    bool configureLine(std::uint32_t baud) override {
        DCB dcb;
        ZeroMemory(&dcb, sizeof dcb);
        dcb.DCBlength = sizeof dcb;
        dcb.BaudRate = baud;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fTXContinueOnXoff = FALSE;
        dcb.XonLim = 0;
        dcb.XoffLim = 0;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        dcb.XonChar = 0;
        dcb.XoffChar = 0;
        dcb.ErrorChar = 0;
        dcb.EofChar = 0;
        dcb.EvtChar = 0;
        return SetCommState(handle_, &dcb) != FALSE;
    }

    bool setTimeouts(std::uint32_t ms) override {
        COMMTIMEOUTS timeouts;
        ZeroMemory(&timeouts, sizeof timeouts);
        // All-zero read time-outs would mean "wait for every byte, for ever"; a time-out of
        // 0 is taken as "return what has already arrived" instead, as on the other platforms.
        timeouts.ReadIntervalTimeout = ms == 0 ? MAXDWORD : ms;
        timeouts.ReadTotalTimeoutMultiplier = 0;
        timeouts.ReadTotalTimeoutConstant = ms;
        timeouts.WriteTotalTimeoutMultiplier = 0;
        timeouts.WriteTotalTimeoutConstant = ms;
        return SetCommTimeouts(handle_, &timeouts) != FALSE;
    }

    bool setRts(bool raised) override {
        return EscapeCommFunction(handle_, raised ? SETRTS : CLRRTS) != FALSE;
    }

    bool read(std::uint8_t* buffer, std::size_t count, std::size_t& received) override {
        DWORD got = 0;
        const BOOL ok = ReadFile(handle_, buffer, clampedCount(count), &got, nullptr);
        received = got;
        return ok != FALSE;
    }

    // Never waits: a comm time-out runs on the coarse system timer, so the caller's loop on
    // the performance counter keeps the time instead. Asking the driver how much is queued
    // also clears its error state, so the errors seen here are kept for takeLineErrors.
    bool readArrived(std::uint8_t* buffer, std::size_t count, std::size_t& received, std::uint32_t) override {
        received = 0;
        DWORD flags = 0;
        COMSTAT status{};
        if (ClearCommError(handle_, &flags, &status) == FALSE)
            return false;
        seenErrors_ |= flags;
        const DWORD queued = std::min<DWORD>(status.cbInQue, clampedCount(count));
        if (queued == 0)
            return true;
        DWORD got = 0;
        const BOOL ok = ReadFile(handle_, buffer, queued, &got, nullptr);
        received = got;
        return ok != FALSE;
    }

    bool write(const std::uint8_t* buffer, std::size_t count, std::size_t& written) override {
        DWORD put = 0;
        const BOOL ok = WriteFile(handle_, buffer, clampedCount(count), &put, nullptr);
        written = put;
        return ok != FALSE;
    }

    bool drain() override { return FlushFileBuffers(handle_) != FALSE; }

    bool purge() override { return PurgeComm(handle_, PURGE_TXCLEAR | PURGE_RXCLEAR) != FALSE; }

    LineErrors takeLineErrors() override {
        LineErrors errors;
        DWORD flags = 0;
        if (ClearCommError(handle_, &flags, nullptr) == FALSE)
            flags = 0;
        flags |= std::exchange(seenErrors_, 0);
        errors.framing = (flags & CE_FRAME) != 0;
        errors.parity = (flags & CE_RXPARITY) != 0;
        return errors;
    }

private:
    HANDLE handle_;
    DWORD seenErrors_ = 0;
};

class Win32SerialFactory final : public SerialBackendFactory {
public:
    // Exclusive (no sharing), synchronous: a port another program holds fails here, which is
    // how the port list leaves it out.
    std::unique_ptr<SerialBackend> open(const std::string& device) override {
        if (device.empty())
            return nullptr;
        const HANDLE handle = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return nullptr;
        return std::make_unique<Win32SerialBackend>(handle);
    }
};

} // namespace

SerialBackendFactory& platformSerialFactory() {
    static Win32SerialFactory factory;
    return factory;
}

} // namespace klt
