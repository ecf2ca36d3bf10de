#include "Server.h"

#include "tools/boxmodel/EmulatorTiming.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace klt::emu {

namespace {

volatile std::sig_atomic_t stopRequested = 0;

// How often a hung-up device is looked at for a client that opened it. Where the system
// reports opens of the device this is only a safety net; elsewhere it bounds how late the
// first frame of a new client is seen, which must stay well inside the wake-up time-out.
constexpr double kHangUpRecheckMs = 2.0;
constexpr double kWatchedHangUpRecheckMs = 100.0;

std::string frameText(const Frame& frame) {
    char head[16];
    std::snprintf(head, sizeof head, "RX %c %u", frame.kind == Frame::Kind::Write ? 'W' : 'R', frame.address);
    return std::string(head) + " " + TrafficLog::hex(frame.bytes, 2);
}

} // namespace

Server::Server(const Options& options, SensorModel& sensor, ProgrammerBox& box, TrafficLog& log,
               std::optional<StateFile>& state)
    : options_(options), sensor_(sensor), box_(box), log_(log), state_(state) {
    if (!options_.linkPath.empty())
        link_.emplace(options_.linkPath);
}

void Server::requestStop() {
    stopRequested = 1;
}

double Server::nowMs() const {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - origin_).count();
}

void Server::at(double timeMs, std::function<void()> action) {
    events_.emplace(timeMs, std::move(action));
}

bool Server::start(std::string& error) {
    return plugIn(error);
}

bool Server::plugIn(std::string& error) {
    if (!pty_.open(error))
        return false;
    if (link_ && !link_->pointTo(pty_.slavePath(), error)) {
        pty_.close();
        return false;
    }
    parser_.reset();
    hungUp_ = false;
    rxFreeMs_ = txFreeMs_ = nowMs();
    logLine(nowMs(), "-- device " + pty_.slavePath() + (link_ ? " (linked from " + link_->path() + ")" : ""));
    return true;
}

void Server::unplug() {
    // A store whose answer was still on its way is kept all the same.
    saveState();
    if (link_)
        link_->remove();
    pty_.close();
    // Whatever was on its way died with the device.
    events_.clear();
    parser_.reset();
    hungUp_ = false;
    logLine(nowMs(), "-- unplugged");
}

void Server::saveState() {
    if (!state_)
        return;
    std::string message;
    if (!state_->save(sensor_.state(), message))
        std::fprintf(stderr, "sensor-emulator: %s\n", message.c_str());
}

void Server::shutdown() {
    if (shutDown_)
        return;
    shutDown_ = true;
    if (link_)
        link_->remove();
    saveState();
    pty_.close();
    logLine(nowMs(), "-- stopped");
}

void Server::readDevice() {
    std::uint8_t buffer[512];
    const ssize_t n = ::read(pty_.fd(), buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        // The client closed the device (EIO on a master without a slave).
        noteHangUp();
        return;
    }
    const double now = nowMs();
    FrameParser::Output out;
    for (ssize_t i = 0; i < n; ++i) {
        // The client handed the bytes over all at once; on a real line each one takes its time.
        double arrival = now;
        if (options_.wireDelay) {
            rxFreeMs_ = std::max(rxFreeMs_, now) + kByteMs;
            arrival = rxFreeMs_;
        }
        parser_.feed(buffer[i], arrival, out);
    }
    for (const Discarded& dropped : out.discarded)
        at(dropped.atMs, [this, dropped] {
            logLine(dropped.atMs, "RX ?? " + TrafficLog::hex(dropped.bytes) + " (not a frame, dropped)");
        });
    for (const Frame& frame : out.frames)
        at(frame.completeMs, [this, frame] { onFrame(frame); });
}

void Server::noteHangUp() {
    parser_.reset();
    recheckHangUp();
}

void Server::recheckHangUp() {
    // Opens seen before now are of no interest; one from now on ends the wait.
    pty_.drainOpenWatch();
    hungUp_ = pty_.clientGone();
    hangUpCheckMs_ = nowMs() + (pty_.openWatchFd() >= 0 ? kWatchedHangUpRecheckMs : kHangUpRecheckMs);
}

void Server::onFrame(const Frame& frame) {
    logLine(frame.completeMs, frameText(frame));
    const BoxAnswer answer = box_.handle(frame, frame.completeMs);
    if (!answer.note.empty())
        logLine(frame.completeMs, "-- " + answer.note);
    for (const Reply& reply : answer.replies) {
        if (reply.bytes.empty())
            continue;
        // Answers go out one after the other on the one line, never overlapping.
        const double start = std::max(frame.completeMs + reply.delayMs, txFreeMs_);
        txFreeMs_ = start + wireMs(reply.bytes.size(), options_.wireDelay);
        at(start, [this, start, bytes = reply.bytes] { transmit(start, bytes); });
    }
    // Nothing but the modelled delay may stand between a frame and its answer: the state
    // file is written (and synced to disk) once the answer is on its way.
    if (answer.persistentChanged)
        at(std::max(txFreeMs_, frame.completeMs), [this] { saveState(); });
}

void Server::transmit(double startMs, std::vector<std::uint8_t> bytes) {
    logLine(startMs, "TX " + TrafficLog::hex(bytes));
    if (!options_.wireDelay) {
        deliver(bytes.data(), bytes.size());
        return;
    }
    // Each byte reaches the client when its stop bit is through. The times are absolute, so a
    // late wake-up of this loop never adds up over a reply.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t byte = bytes[i];
        at(startMs + double(i + 1) * kByteMs, [this, byte] { deliver(&byte, 1); });
    }
}

void Server::deliver(const std::uint8_t* bytes, std::size_t count) {
    if (!pty_.isOpen() || hungUp_)
        return;
    // Nobody listening, or a client that does not read: the bytes are lost, as on a wire.
    while (count > 0) {
        const ssize_t n = ::write(pty_.fd(), bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

void Server::runDueEvents() {
    // An event may queue further events, possibly already due; take them one at a time.
    while (!events_.empty() && events_.begin()->first <= nowMs()) {
        auto action = std::move(events_.begin()->second);
        events_.erase(events_.begin());
        action();
    }
}

int Server::run() {
    sigset_t blocked;
    sigset_t waitMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGHUP);
    // The stop signals are let through only inside ppoll(), so a stop can never slip in
    // between the check of the flag and going to sleep.
    sigprocmask(SIG_BLOCK, &blocked, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGHUP);

    while (!stopRequested && !quit_) {
        runDueEvents();

        if (hungUp_ && pty_.isOpen() && nowMs() >= hangUpCheckMs_)
            recheckHangUp();

        pollfd fds[3];
        nfds_t count = 0;
        int deviceIndex = -1;
        int watchIndex = -1;
        int stdinIndex = -1;
        if (pty_.isOpen() && !hungUp_) {
            deviceIndex = static_cast<int>(count);
            fds[count++] = {pty_.fd(), POLLIN, 0};
        }
        if (pty_.isOpen() && hungUp_ && pty_.openWatchFd() >= 0) {
            watchIndex = static_cast<int>(count);
            fds[count++] = {pty_.openWatchFd(), POLLIN, 0};
        }
        if (stdinOpen_) {
            stdinIndex = static_cast<int>(count);
            fds[count++] = {STDIN_FILENO, POLLIN, 0};
        }

        std::optional<double> wakeAt;
        if (!events_.empty())
            wakeAt = events_.begin()->first;
        if (hungUp_ && pty_.isOpen())
            wakeAt = std::min(wakeAt.value_or(hangUpCheckMs_), hangUpCheckMs_);
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (wakeAt) {
            const double waitMs = std::max(0.0, *wakeAt - nowMs());
            timeout.tv_sec = static_cast<time_t>(waitMs / 1000.0);
            timeout.tv_nsec = static_cast<long>(std::fmod(waitMs, 1000.0) * 1e6);
            timeoutPtr = &timeout;
        }

        const int ready = ::ppoll(fds, count, timeoutPtr, &waitMask);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "sensor-emulator: poll failed: %s\n", std::strerror(errno));
            return 1;
        }
        if (ready == 0)
            continue;
        if (deviceIndex >= 0) {
            const short revents = fds[deviceIndex].revents;
            if (revents & POLLIN)
                readDevice();
            else if (revents & (POLLHUP | POLLERR))
                noteHangUp();
        }
        if (watchIndex >= 0 && (fds[watchIndex].revents & POLLIN))
            recheckHangUp();
        if (stdinIndex >= 0) {
            const short revents = fds[stdinIndex].revents;
            if (revents & POLLIN)
                readStandardInput();
            else if (revents & (POLLHUP | POLLERR | POLLNVAL))
                stdinOpen_ = false;
        }
    }
    sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
    return 0;
}

} // namespace klt::emu
