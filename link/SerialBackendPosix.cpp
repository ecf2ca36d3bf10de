#include "link/SerialBackend.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace klt {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The rates a termios driver can be asked for by constant; anything else is refused rather
// than silently opening the line at some other speed.
bool speedFor(std::uint32_t baud, speed_t& speed) {
    struct Rate {
        std::uint32_t baud;
        speed_t speed;
    };
    static constexpr Rate rates[] = {
        {1200, B1200},     {1800, B1800},   {2400, B2400},   {4800, B4800},     {9600, B9600},
        {19200, B19200},   {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
#ifdef B460800
        {460800, B460800},
#endif
#ifdef B921600
        {921600, B921600},
#endif
    };
    for (const Rate& rate : rates) {
        if (rate.baud == baud) {
            speed = rate.speed;
            return true;
        }
    }
    return false;
}

// Milliseconds left until the deadline, rounded up so that poll() never wakes a little
// early and makes the caller spin through the last fraction of a millisecond.
int msUntil(SteadyClock::time_point deadline) {
    const auto left = deadline - SteadyClock::now();
    if (left <= SteadyClock::duration::zero())
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, INT_MAX));
}

class PosixSerialBackend final : public SerialBackend {
public:
    // Errors the driver counted before we opened the port are not ours to report.
    explicit PosixSerialBackend(int fd) : fd_(fd) { takeLineErrors(); }

    ~PosixSerialBackend() override {
        // The exclusive flag belongs to the terminal, not to our descriptor: a pseudo-terminal
        // whose other side stays open would keep refusing everybody but root after we left.
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }

    PosixSerialBackend(const PosixSerialBackend&) = delete;
    PosixSerialBackend& operator=(const PosixSerialBackend&) = delete;

    // The kernel sizes its own queues; there is nothing to ask for.
    bool setQueueSizes(std::uint32_t, std::uint32_t) override { return true; }

    bool configureLine(std::uint32_t baud) override {
        speed_t speed{};
        if (!speedFor(baud, speed))
            return false;
        termios tio{};
        if (::tcgetattr(fd_, &tio) != 0)
            return false;
        ::cfmakeraw(&tio);
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP);
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        // No character has a meaning of its own on this line.
        std::memset(tio.c_cc, 0, sizeof tio.c_cc);
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0)
            return false;
        if (!retrying([&] { return ::tcsetattr(fd_, TCSANOW, &tio); }))
            return false;
        // tcsetattr succeeds when any part of the request was applied; a driver that cannot
        // do the rate or the frame format must not leave us talking at the wrong one.
        termios applied{};
        if (::tcgetattr(fd_, &applied) != 0 || ::cfgetospeed(&applied) != speed ||
            (applied.c_cflag & CSIZE) != CS8 || (applied.c_cflag & PARENB) != 0)
            return false;
        // The box takes a raised RTS as a request; both lines start low. Pseudo-terminals
        // have no modem lines at all, which is no reason to refuse the port.
        int lines = TIOCM_DTR | TIOCM_RTS;
        ::ioctl(fd_, TIOCMBIC, &lines);
        return true;
    }

    bool setTimeouts(std::uint32_t ms) override {
        timeoutMs_ = ms;
        return true;
    }

    bool setRts(bool raised) override {
        int line = TIOCM_RTS;
        return ::ioctl(fd_, raised ? TIOCMBIS : TIOCMBIC, &line) == 0;
    }

    // Ends when every byte arrived or the time-out has passed since the read began. The
    // interval time-out between two bytes is the same length as the total one and counts
    // from a later moment, so it can never end a read sooner and needs no clock of its own.
    bool read(std::uint8_t* buffer, std::size_t count, std::size_t& received) override {
        received = 0;
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs_);
        while (received < count) {
            const ssize_t n = ::read(fd_, buffer + received, count - received);
            if (n > 0) {
                received += static_cast<std::size_t>(n);
                continue;
            }
            // A terminal in raw mode with bytes pending never reads 0: that is a hang-up.
            if (n == 0)
                return false;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            const int wait = msUntil(deadline);
            if (wait == 0)
                return true;
            pollfd pfd{fd_, POLLIN, 0};
            const int ready = ::poll(&pfd, 1, wait);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (ready == 0)
                continue;
            if (pfd.revents & (POLLERR | POLLNVAL))
                return false;
            // With data still buffered the next read() takes it, and reports the hang-up after.
            if ((pfd.revents & POLLHUP) && !(pfd.revents & POLLIN))
                return false;
        }
        return true;
    }

    bool readArrived(std::uint8_t* buffer, std::size_t count, std::size_t& received,
                     std::uint32_t waitMs) override {
        received = 0;
        while (received < count) {
            const ssize_t n = ::read(fd_, buffer + received, count - received);
            if (n > 0) {
                received += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0)
                return false;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            if (received > 0 || waitMs == 0)
                return true;
            pollfd pfd{fd_, POLLIN, 0};
            const int ready = ::poll(&pfd, 1, static_cast<int>(std::min<std::uint32_t>(waitMs, INT_MAX)));
            if (ready < 0 && errno != EINTR)
                return false;
            if (ready > 0 && (pfd.revents & (POLLERR | POLLNVAL)))
                return false;
            // One wait only: whatever is there now is taken, and then the caller looks again.
            waitMs = 0;
        }
        return true;
    }

    // A write that cannot finish within the time-out is a success with the smaller count,
    // as a read is; only a broken device makes it fail.
    bool write(const std::uint8_t* buffer, std::size_t count, std::size_t& written) override {
        written = 0;
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs_);
        while (written < count) {
            const ssize_t n = ::write(fd_, buffer + written, count - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            const int wait = msUntil(deadline);
            if (wait == 0)
                return true;
            pollfd pfd{fd_, POLLOUT, 0};
            const int ready = ::poll(&pfd, 1, wait);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (ready > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)))
                return false;
        }
        return true;
    }

    bool drain() override {
        return retrying([&] { return ::tcdrain(fd_); });
    }

    // Only the receive side is discarded. Every write has drained before anybody purges, so
    // on a UART the transmit queue is empty anyway; on a pseudo-terminal, though, "drained"
    // means handed to the other side's queue, and flushing output there would throw away a
    // frame the box has not picked up yet.
    bool purge() override { return ::tcflush(fd_, TCIFLUSH) == 0; }

    // The driver counts errors since boot instead of keeping a flag, so an error is a
    // counter that moved since we last looked. Drivers without the counters (pseudo-terminals,
    // some USB adapters) report nothing rather than a guess.
    LineErrors takeLineErrors() override {
        LineErrors errors;
#if defined(__linux__) && defined(TIOCGICOUNT)
        serial_icounter_struct counters{};
        if (::ioctl(fd_, TIOCGICOUNT, &counters) != 0)
            return errors;
        if (haveCounters_) {
            errors.framing = counters.frame != lastFrame_;
            errors.parity = counters.parity != lastParity_;
        }
        haveCounters_ = true;
        lastFrame_ = counters.frame;
        lastParity_ = counters.parity;
#endif
        return errors;
    }

private:
    template <typename Call> static bool retrying(Call call) {
        int result;
        do {
            result = call();
        } while (result != 0 && errno == EINTR);
        return result == 0;
    }

    int fd_;
    std::uint32_t timeoutMs_ = 0;
    bool haveCounters_ = false;
    int lastFrame_ = 0;
    int lastParity_ = 0;
};

// Opening the multiplexer makes a new pseudo-terminal each time: it answers like a terminal,
// but nothing is ever behind it. Its device number is fixed (5, 2), whatever the path.
bool IsPseudoTerminalMultiplexer(const std::string& device) {
    struct stat status {};
    return ::stat(device.c_str(), &status) == 0 && S_ISCHR(status.st_mode) && major(status.st_rdev) == 5 &&
           minor(status.st_rdev) == 2;
}

class PosixSerialFactory final : public SerialBackendFactory {
public:
    std::unique_ptr<SerialBackend> open(const std::string& device) override {
        if (device.empty() || IsPseudoTerminalMultiplexer(device))
            return nullptr;
        // Non-blocking, so that a port waiting for a carrier cannot hang the open; the
        // transfers wait in poll() and stay non-blocking for good.
        int fd;
        do {
            fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return nullptr;
        if (!::isatty(fd)) {
            ::close(fd);
            return nullptr;
        }
        // The lock comes first: root is let through TIOCEXCL, but not through another
        // holder's flock. A refused second opener must not touch the holder's TIOCEXCL.
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            ::close(fd);
            return nullptr;
        }
#ifdef TIOCGEXCL
        // Root gets through another program's TIOCEXCL. A port held that way is busy all the
        // same, and opening it would end with us clearing that program's flag on close.
        int heldExclusively = 0;
        if (::ioctl(fd, TIOCGEXCL, &heldExclusively) == 0 && heldExclusively != 0) {
            ::close(fd);
            return nullptr;
        }
#endif
        if (::ioctl(fd, TIOCEXCL) != 0) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<PosixSerialBackend>(fd);
    }
};

} // namespace

SerialBackendFactory& platformSerialFactory() {
    static PosixSerialFactory factory;
    return factory;
}

} // namespace klt
