/*
 * Begin hands out a move-only Session that marks the link busy under a name, and the live
 * Session's destructor clears that name. A second Begin meanwhile, or one with no link, gets an
 * empty Session.
 */
#include "link/LinkOwner.h"

#include <cstdio>
#include <cstdlib>

namespace klt {

LinkOwner::Session::Session(Session&& other) noexcept : owner_(other.owner_) {
    // Nulling the source keeps its destructor from ending the session a second time.
    other.owner_ = nullptr;
}

LinkOwner::Session::~Session() {
    if (owner_)
        owner_->End();
}

LinkOwner::Session LinkOwner::Begin(std::string who) {
    if (!com_)
        return Session(nullptr);
    if (Busy()) {
        if (reporter_) {
            reporter_(running_, who);
        } else {
            std::fprintf(stderr, "link: \"%s\" started while \"%s\" is running; refused\n", who.c_str(),
                         running_.c_str());
#ifndef NDEBUG
            std::abort();
#endif
        }
        return Session(nullptr);
    }
    // An empty name would leave running_ empty, which Busy reads as idle.
    running_ = who.empty() ? std::string("exchange") : std::move(who);
    return Session(this);
}

} // namespace klt
