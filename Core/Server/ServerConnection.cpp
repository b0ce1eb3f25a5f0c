// Line framing and the bounded outgoing queue of a server connection.

#include "Server/ServerConnection.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace vexo::core {

namespace {

constexpr std::size_t connectionReadChunk = 64 * 1024;
constexpr std::string_view kMissed = R"({"jsonrpc":"2.0","method":"event","params":{"type":"missed"}})";

}  // namespace

ServerConnection::ServerConnection(UniqueFd fd, std::uint64_t id, ConnectionLimits limits)
    : fd_(std::move(fd)), id_(id), limits_(limits) {}

bool ServerConnection::readLines(const std::function<void(std::string_view)>& onLine,
                                 const std::function<void()>& onDropped) {
    char chunk[connectionReadChunk];
    // One call takes at most one chunk. A count of 0 is the client's end of stream, while having
    // nothing to read yet or an interrupted call leaves the connection open.
    ssize_t count = ::recv(fd_.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (count == 0) return false;
    if (count < 0) return errno == EAGAIN || errno == EINTR;
    input_.append(chunk, static_cast<std::size_t>(count));
    // input_ was cleared when discarding began, so what precedes the line feed here belongs to the
    // dropped line.
    if (discarding_) {
        std::size_t end = input_.find('\n');
        if (end == std::string::npos) {
            input_.clear();
            return true;
        }
        discarding_ = false;
        input_.erase(0, end + 1);
        scanned_ = 0;
    }

    std::size_t start = 0;
    while (true) {
        // Starting at scanned_ avoids searching an unfinished line again: with 100 bytes kept and
        // 50 new, the search begins at 100. The view given to onLine points into input_ and is
        // valid only during that call.
        std::size_t end = input_.find('\n', std::max(start, scanned_));
        if (end == std::string::npos) break;
        std::string_view line(input_.data() + start, end - start);
        if (line.size() > limits_.requestLine) {
            onDropped();
        } else {
            onLine(line);
        }
        start = end + 1;
    }
    input_.erase(0, start);
    scanned_ = input_.size();
    if (input_.size() > limits_.requestLine) {
        // The drop is reported once, as skipping starts; reaching the end of the line later is
        // silent.
        onDropped();
        input_.clear();
        scanned_ = 0;
        discarding_ = true;
    }
    return true;
}

void ServerConnection::push(std::string_view line, bool notice) {
    Entry entry{std::string(line), notice};
    entry.bytes += '\n';
    queuedBytes_ += entry.bytes.size();
    queue_.push_back(std::move(entry));
}

void ServerConnection::sendReply(std::string_view line) { push(line, false); }

bool ServerConnection::sendNotice(std::string_view line) {
    // The 1 is the line feed that push adds; filling the bound exactly is allowed.
    if (queuedBytes_ + line.size() + 1 <= limits_.queuedBytes) {
        push(line, true);
        return true;
    }
    // Keep the replies and the line being written; the notices behind them are lost. A started
    // first entry is always kept, so sentOfFirst_ stays right.
    bool firstStarted = sentOfFirst_ > 0;
    std::deque<Entry> kept;
    queuedBytes_ = 0;
    for (std::size_t i = 0; i < queue_.size(); ++i) {
        if (queue_[i].notice && !(i == 0 && firstStarted)) continue;
        queuedBytes_ += queue_[i].bytes.size();
        kept.push_back(std::move(queue_[i]));
    }
    queue_ = std::move(kept);
    // Queued as a non-notice, so a later overflow does not drop it.
    push(kMissed, false);
    return false;
}

bool ServerConnection::flush() {
    while (!queue_.empty()) {
        const std::string& bytes = queue_.front().bytes;
        ssize_t count = ::send(fd_.get(), bytes.data() + sentOfFirst_, bytes.size() - sentOfFirst_,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0) {
            if (errno == EINTR) continue;
            // A full socket is no failure: the rest stays queued, and sentOfFirst_ tells the next
            // flush where to resume.
            return errno == EAGAIN;
        }
        sentOfFirst_ += static_cast<std::size_t>(count);
        // An entry counts in full until its last byte is sent: with 30 of 100 bytes written,
        // queuedBytes_ still includes 100.
        if (sentOfFirst_ == bytes.size()) {
            queuedBytes_ -= bytes.size();
            queue_.pop_front();
            sentOfFirst_ = 0;
        }
    }
    return true;
}

}  // namespace vexo::core
