#pragma once

// One client connection of the core server: its request lines in, and its replies and notices
// out through a bounded queue. Request lines are split here, with a bound on their length. A
// client that stops reading loses its notices, not the server's memory: when its queue would pass
// the bound, the queued notices are dropped, one "missed" event takes their place and the caller
// ends the connection's subscriptions. Owned by the server; used by its one thread.

#include "UniqueFd.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace vexo::core {

// Longest request line the server reads; a longer one is dropped.
inline constexpr std::size_t kMaxRequestLine = 16u << 20;
// Bytes of replies and notices a connection may have waiting.
inline constexpr std::size_t kMaxQueuedBytes = 4u << 20;

struct ConnectionLimits {
    std::size_t requestLine = kMaxRequestLine;
    std::size_t queuedBytes = kMaxQueuedBytes;
};

class ServerConnection {
public:
    ServerConnection(UniqueFd fd, std::uint64_t id, ConnectionLimits limits = {});

    int fd() const noexcept { return fd_.get(); }
    std::uint64_t id() const noexcept { return id_; }

    // Reads what arrived and calls `onLine` for each complete line (without its line feed), and
    // `onDropped` for each line dropped for its length. False when the client has gone.
    bool readLines(const std::function<void(std::string_view)>& onLine, const std::function<void()>& onDropped);

    // A reply line (without line feed); replies are never dropped.
    void sendReply(std::string_view line);
    // A notice line; false when the queue overflowed and the notices were replaced by "missed".
    bool sendNotice(std::string_view line);
    // Writes what the socket takes; false when the client has gone.
    bool flush();

    bool wantsWrite() const noexcept { return !queue_.empty(); }
    // Reading pauses while the client leaves its replies unread.
    bool wantsRead() const noexcept { return queuedBytes_ < limits_.queuedBytes; }

    // Subscriptions: the event stream, and raw output of terminals by address.
    bool subscribed = false;
    std::set<std::string> outputs;

private:
    struct Entry {
        std::string bytes;  // the line with its line feed
        bool notice;
    };
    void push(std::string_view line, bool notice);

    UniqueFd fd_;
    std::uint64_t id_;
    ConnectionLimits limits_;
    std::string input_;
    std::size_t scanned_ = 0;   // bytes of input_ known to hold no line feed
    bool discarding_ = false;   // inside a line that is being dropped
    std::deque<Entry> queue_;
    std::size_t sentOfFirst_ = 0;
    std::size_t queuedBytes_ = 0;
};

}  // namespace vexo::core
