#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace klt {

// Every pause of the link goes through one of these, so that tests can run the whole
// protocol on a virtual timeline and assert on it, and the real program waits for real.
class Clock {
public:
    virtual ~Clock() = default;

    // The 10 ms settle before a purge. The real clock ends it on steady_clock, spinning,
    // because a sleep of 10 ms can come back after 15 or 16 on a coarse system timer.
    virtual void busyWait(std::uint32_t ms) = 0;
    // The same settle, calling watch over and over while the time passes and once more
    // after it, so that the caller can look at the port meanwhile. Each call may block for
    // up to the whole milliseconds it is given (0 for the last one), waiting for something
    // to look at.
    using Watch = std::function<void(std::uint32_t mayWaitMs)>;
    virtual void busyWaitWatching(std::uint32_t ms, const Watch& watch) = 0;
    // The 20, 50, 100 and 200 ms pauses and the RTS pulse.
    virtual void sleep(std::uint32_t ms) = 0;
    // The read exchange runs at a raised scheduling priority so that the reply is picked
    // up at once; the priority drops again before the pause that follows the reply.
    virtual void raisePriority() = 0;
    virtual void normalPriority() = 0;
    // Milliseconds since an arbitrary start; for timestamps only.
    virtual double nowMs() const = 0;
};

// The scheduling the real clock asks for while an exchange runs, where the system grants it:
// the real-time class at this priority, or else this niceness. The sensor emulator serves at
// a real-time priority above the link's, as the box's own hardware would answer whatever the
// computer does.
inline constexpr int kLinkRealtimePriority = 20;
inline constexpr int kLinkRaisedNice = -10;

class RealClock final : public Clock {
public:
    void busyWait(std::uint32_t ms) override;
    void busyWaitWatching(std::uint32_t ms, const Watch& watch) override;
    void sleep(std::uint32_t ms) override;
    void raisePriority() override;
    void normalPriority() override;
    double nowMs() const override;
};

// The clock the program uses unless a test hands the link another one.
Clock& systemClock();

// Advances instantly and remembers what happened when, so that a test can say
// "20 ms before each read" without waiting 20 ms.
class VirtualClock final : public Clock {
public:
    enum class Kind { BusyWait, Sleep, RaisePriority, NormalPriority, Mark };
    struct Event {
        double atMs;
        Kind kind;
        std::uint32_t ms; // duration for BusyWait / Sleep, 0 otherwise
        std::string note; // free text for Mark (the fake port marks frames it sees)
    };

    void busyWait(std::uint32_t ms) override;
    // Watches once per virtual millisecond of the spin and once after it.
    void busyWaitWatching(std::uint32_t ms, const Watch& watch) override;
    void sleep(std::uint32_t ms) override;
    void raisePriority() override;
    void normalPriority() override;
    double nowMs() const override { return now_; }

    // Lets a fake device spend time (a read that waits out its time-out, a byte's wire time).
    void advance(double ms) { now_ += ms; }
    void mark(std::string note);
    // The next busy wait loses the processor afterMs into its spin and gets it back forMs
    // later, as a spinning process does on a busy machine: it then ends late, and watches
    // nothing while it is off the processor.
    void stallNextBusyWait(double afterMs, double forMs) { stall_ = Stall{afterMs, forMs}; }

    const std::vector<Event>& events() const { return events_; }
    void clearEvents() { events_.clear(); }
    bool priorityRaised() const { return raised_; }

private:
    struct Stall {
        double afterMs;
        double forMs;
    };
    // Spins from now to ms later, calling watch (if any) each virtual millisecond on the way.
    void spin(std::uint32_t ms, const Watch* watch);

    double now_ = 0.0;
    bool raised_ = false;
    std::optional<Stall> stall_;
    std::vector<Event> events_;
};

} // namespace klt
