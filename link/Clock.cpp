#include "link/Clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#endif

namespace klt {

namespace {
using SteadyClock = std::chrono::steady_clock;
const SteadyClock::time_point programStart = SteadyClock::now();
} // namespace

// Where the system timer is fine-grained, the settle sleeps through all but its last
// millisecond and spins only through that. A whole spin of 10 ms after every reply, in the
// real-time class, holds a processor that the system needs meanwhile: a pseudo-terminal's
// bytes, for one, are passed on by a kernel thread of normal priority, and with a few links
// spinning at once on a small machine that thread has waited for seconds. The spin still
// decides the end, so the settle is no shorter and hardly longer. Windows keeps the whole
// spin: its sleeps come back on a 15.6 ms tick.
void RealClock::busyWait(std::uint32_t ms) {
    const auto start = SteadyClock::now();
    const std::chrono::duration<double> wanted(ms / 1000.0);
#ifndef _WIN32
    constexpr std::chrono::milliseconds kSpunAtTheEnd(1);
    if (wanted > kSpunAtTheEnd)
        std::this_thread::sleep_until(
            start + std::chrono::duration_cast<SteadyClock::duration>(wanted - kSpunAtTheEnd));
#endif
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

void RealClock::sleep(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// What the thread ran at before the exchange, so that "normal" is whatever it was started
// with. Kept per thread: the link may talk from a thread of its own.
namespace {
struct PriorityBefore {
    bool raised = false;
#ifdef _WIN32
    int threadPriority = THREAD_PRIORITY_NORMAL;
#else
    bool realtime = false;
    int policy = SCHED_OTHER;
    sched_param param{};
    int nice = 0;
#endif
};
thread_local PriorityBefore priorityBefore;
} // namespace

void RealClock::raisePriority() {
    PriorityBefore& before = priorityBefore;
    if (before.raised)
        return;
    before.raised = true;
#ifdef _WIN32
    before.threadPriority = GetThreadPriority(GetCurrentThread());
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
#else
    // A reply waits in the port only as long as the thread that reads it waits for the
    // processor; behind a compiler or a virus scan that can be longer than the box's whole
    // time-out. The real-time class gets the processor at once; it needs CAP_SYS_NICE or an
    // rtprio limit above zero. Failing that, a lower niceness (CAP_SYS_NICE or a nice limit),
    // and failing that too, the read simply runs as it is, which is good enough on an idle
    // desktop. On Linux both calls act on the calling thread alone.
    before.realtime = false;
    if (pthread_getschedparam(pthread_self(), &before.policy, &before.param) == 0 &&
        before.policy == SCHED_OTHER) {
        const sched_param raised{kLinkRealtimePriority};
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &raised) == 0) {
            before.realtime = true;
            return;
        }
    }
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    before.nice = errno == 0 ? nice : 0;
    if (before.nice > kLinkRaisedNice)
        (void)setpriority(PRIO_PROCESS, 0, kLinkRaisedNice);
#endif
}

void RealClock::normalPriority() {
    PriorityBefore& before = priorityBefore;
    if (!before.raised)
        return;
    before.raised = false;
#ifdef _WIN32
    SetThreadPriority(GetCurrentThread(), before.threadPriority);
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
#else
    if (before.realtime) {
        (void)pthread_setschedparam(pthread_self(), before.policy, &before.param);
        return;
    }
    if (before.nice > kLinkRaisedNice)
        (void)setpriority(PRIO_PROCESS, 0, before.nice);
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

void VirtualClock::mark(std::string note) {
    events_.push_back({now_, Kind::Mark, 0, std::move(note)});
}

} // namespace klt
