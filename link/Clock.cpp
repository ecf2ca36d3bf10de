#include "link/Clock.h"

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
    now_ += ms;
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
