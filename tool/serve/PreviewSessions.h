// The newest request of every browser tab: a render that a newer request of
// its tab has made pointless stops between rows and is never sent, so that a
// dragged slider shows its latest value and not a queue of old ones.
#ifndef VEXIL_TOOL_SERVE_PREVIEW_SESSIONS_H
#define VEXIL_TOOL_SERVE_PREVIEW_SESSIONS_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vexil::host {

class PreviewSessions {
public:
    // One request's place in its session.
    class Ticket {
    public:
        // True once a request of a newer generation has arrived (never for a
        // request outside any session).
        bool superseded() const { return latest_ && latest_->load(std::memory_order_relaxed) > generation_; }

    private:
        friend class PreviewSessions;
        Ticket(std::shared_ptr<const std::atomic<std::uint64_t>> latest, std::uint64_t generation)
            : latest_(std::move(latest)), generation_(generation) {}
        std::shared_ptr<const std::atomic<std::uint64_t>> latest_;
        std::uint64_t generation_;
    };

    // kept: how many sessions are remembered; the least recently used goes first.
    explicit PreviewSessions(std::size_t kept = 256) : kept_(kept) {}

    // Records generation as the session's newest unless a newer one is known
    // already (then the ticket is superseded from the start). Requests of one
    // generation do not supersede each other: a quick image and the full one
    // share theirs. An empty session gives a ticket of its own.
    Ticket enter(const std::string& session, std::uint64_t generation);

private:
    struct Session {
        std::shared_ptr<std::atomic<std::uint64_t>> latest = std::make_shared<std::atomic<std::uint64_t>>(0);
        std::uint64_t lastUse = 0;
    };
    std::size_t kept_;
    std::mutex mutex_;
    std::map<std::string, Session> sessions_;
    std::uint64_t uses_ = 0;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_SERVE_PREVIEW_SESSIONS_H
