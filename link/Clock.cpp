#include "link/Clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <sys/resource.h>
#endif

namespace klt {

namespace {
using SteadyClock = std::chrono::steady_clock;
const SteadyClock::time_point programStart = SteadyClock::now();
} // namespace

void RealClock::busyWait(std::uint32_t ms) {
    const auto start = SteadyClock::now();
    const std::chrono::duration<double> wanted(ms / 1000.0);
    while (SteadyClock::now() - start < wanted) {
    }
}

// A thread that spins through the settle is the first to lose the processor on a busy
// machine, and then looks at nothing for tens of milliseconds; one that waits in the port is
// woken when bytes come. So the watch may sleep through whole milliseconds, and only the
// loop on the steady clock decides when the settle is over.
void RealClock::busyWaitWatching(std::uint32_t ms, const Watch& watch) {
    const auto start = SteadyClock::now();
    const std::chrono::duration<double> wanted(ms / 1000.0);
    for (auto now = start; now - start < wanted; now = SteadyClock::now()) {
        // Whole milliseconds, rounded down: the loop still ends on time, spinning through
        // the last fraction.
        const auto left = std::chrono::floor<std::chrono::milliseconds>(wanted - (now - start));
        watch(static_cast<std::uint32_t>(left.count()));
    }
    watch(0);
}

void RealClock::sleep(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void RealClock::raisePriority() {
#ifdef _WIN32
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
#else
    // Raising the priority needs privileges an ordinary user lacks; then the read simply
    // runs at normal priority, which is good enough on an idle desktop. "Normal" afterwards
    // is whatever niceness the program was started with.
    errno = 0;
    const int before = getpriority(PRIO_PROCESS, 0);
    if (errno == 0)
        niceBeforeRaise_ = before;
    (void)setpriority(PRIO_PROCESS, 0, -10);
#endif
}

void RealClock::normalPriority() {
#ifdef _WIN32
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
#else
    (void)setpriority(PRIO_PROCESS, 0, niceBeforeRaise_);
#endif
}

double RealClock::nowMs() const {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - programStart).count();
}

Clock& systemClock() {
    static RealClock clock;
    return clock;
}

void VirtualClock::busyWait(std::uint32_t ms) {
    events_.push_back({now_, Kind::BusyWait, ms, {}});
    spin(ms, nullptr);
}

void VirtualClock::busyWaitWatching(std::uint32_t ms, const Watch& watch) {
    events_.push_back({now_, Kind::BusyWait, ms, {}});
    spin(ms, &watch);
    watch(0);
}

void VirtualClock::spin(std::uint32_t ms, const Watch* watch) {
    const double start = now_;
    const double end = start + ms;
    while (now_ < end) {
        if (watch)
            (*watch)(static_cast<std::uint32_t>(end - now_));
        now_ = std::min(now_ + 1.0, end);
        if (stall_ && now_ - start >= stall_->afterMs) {
            now_ += stall_->forMs;
            stall_.reset();
        }
    }
}

void VirtualClock::sleep(std::uint32_t ms) {
    events_.push_back({now_, Kind::Sleep, ms, {}});
    now_ += ms;
}

void VirtualClock::raisePriority() {
    raised_ = true;
    events_.push_back({now_, Kind::RaisePriority, 0, {}});
}

void VirtualClock::normalPriority() {
    raised_ = false;
    events_.push_back({now_, Kind::NormalPriority, 0, {}});
}

void VirtualClock::mark(std::string note) { events_.push_back({now_, Kind::Mark, 0, std::move(note)}); }

} // namespace klt
