/*
 * Gives each request a ticket that shares its session's counter of the newest generation, so that
 * a later enter() can supersede a ticket already handed out. One mutex guards the map and the use
 * count.
 */
#include "tool/serve/PreviewSessions.h"

namespace vexil::host {

PreviewSessions::Ticket PreviewSessions::enter(const std::string& session, std::uint64_t generation) {
    if (session.empty()) return Ticket(nullptr, generation);
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = sessions_.find(session);
    if (found == sessions_.end()) {
        if (sessions_.size() >= kept_) {
            auto oldest = sessions_.begin();
            for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
                if (it->second.lastUse < oldest->second.lastUse) oldest = it;
            // Tickets already given out share ownership of the counter, so they stay valid after
            // their session is erased.
            sessions_.erase(oldest);
        }
        found = sessions_.emplace(session, Session{}).first;
    }
    Session& s = found->second;
    s.lastUse = ++uses_;
    // Under the lock, so a plain read and store keep the newest.
    if (s.latest->load(std::memory_order_relaxed) < generation) s.latest->store(generation, std::memory_order_relaxed);
    return Ticket(s.latest, generation);
}

}  // namespace vexil::host
