#pragma once

#include "link/AnalogCom.h"

#include <functional>
#include <string>

namespace klt {

// The one gate to the link. Every exchange, or run of exchanges that belongs together (a
// poll, a full read, an edit's writes, the sensor test's readings), is a session. Only one
// session runs at a time: sessions are begun by the requests the connection runs one after
// the other on its thread (inline: the caller's), so a second one can only start from inside
// the first (work that calls back into the link, a loop nested in it), and its frames would
// land in the middle of the other's. Such a start is refused. The owner itself is not made
// for two threads: whoever hands the link over does it while no request runs.
class LinkOwner {
public:
    // Called with the name of the running session and of the refused one. The default
    // reporter writes to stderr and, in debug builds, aborts: the refusal is a bug to fix,
    // not a state to live with.
    using RefusalReporter = std::function<void(const std::string& running, const std::string& refused)>;

    class Session {
    public:
        Session(Session&& other) noexcept;
        Session& operator=(Session&&) = delete;
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;
        ~Session();

        // False when the session was refused or there is no link; nothing may be sent then.
        explicit operator bool() const { return owner_ != nullptr; }
        TAnalogCom& Com() const { return *owner_->com_; }
        TAnalogCom* operator->() const { return owner_->com_; }

    private:
        friend class LinkOwner;
        explicit Session(LinkOwner* owner) : owner_(owner) {}
        LinkOwner* owner_;
    };

    // The link the sessions talk through; may be null while no port is open.
    void SetLink(TAnalogCom* com) { com_ = com; }
    TAnalogCom* Link() const { return com_; }

    bool Busy() const { return !running_.empty(); }
    const std::string& Running() const { return running_; }

    // who names the session in a refusal report.
    Session Begin(std::string who);

    void SetRefusalReporter(RefusalReporter reporter) { reporter_ = std::move(reporter); }

private:
    void End() { running_.clear(); }

    TAnalogCom* com_ = nullptr;
    std::string running_;
    RefusalReporter reporter_;
};

} // namespace klt
