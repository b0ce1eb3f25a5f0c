// Relaying standard input and output to a server connection, and standing in while there is none.

#include "Server/ConnectRelay.h"

#include "Client/CoreClient.h"
#include "CoreFailure.h"
#include "JsonLine.h"
#include "Server/ServerConnection.h"

#include "Base/JsonError.h"
#include "Base/JsonParser.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace vexo::core {

using base::Json;

namespace {

// Joins standard input and output to a server socket in two phases. runConnectRelay first polls
// standard input, hands complete lines to StandIn and tries to connect after each wait. Once
// connected it sends the subscription lines StandIn kept, then the input line still unfinished,
// and from there copies raw bytes both ways without looking for line ends. The order matters: the
// server must hold the start of that line before the relay reads the rest of it.
constexpr int kRetryMs = 250;

// Standard output may be a pipe or a file, where send() fails, so it gets write(); other
// descriptors are taken to be sockets. A partial write goes round again: 10 bytes of which 4 were
// taken leave 6. An empty input succeeds without a call.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t count = fd == STDOUT_FILENO ? ::write(fd, bytes.data(), bytes.size())
                                            : ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// Answers request lines while no server runs; keeps the subscriptions to send on later.
class StandIn {
public:
    explicit StandIn(const CorePaths& paths) : paths_(paths) {}

    // False when standard output is gone.
    bool answer(std::string_view line) {
        Json request;
        try {
            request = parser_.parse(line);
        } catch (const base::JsonError&) {
            return true;
        }
        const Json* method = request.find("method");
        const Json* id = request.find("id");
        if (method && method->asString() && *method->asString() == "events.subscribe") {
            // Copied, because the view points into the caller's input buffer, which drops the line
            // right after this call.
            subscriptions_.emplace_back(line);
            if (!id) return true;
            Json snapshot = Json::object({{"terminals", Json::array()}, {"running", false}});
            return writeAll(STDOUT_FILENO, jsonLine(Json::object({{"jsonrpc", "2.0"}, {"id", *id}, {"result", snapshot}})) + "\n");
        }
        // A request without an id is a notification in JSON-RPC, so it gets no answer, not even a
        // failure.
        if (!id) return true;
        CoreFailure failure("not-running", "no core server is running for session \"" + paths_.session + "\"");
        return writeAll(STDOUT_FILENO,
                        jsonLine(Json::object({{"jsonrpc", "2.0"}, {"id", *id}, {"error", failure.detail()}})) + "\n");
    }

    const std::vector<std::string>& subscriptions() const { return subscriptions_; }

private:
    const CorePaths& paths_;
    base::JsonParser parser_;
    std::vector<std::string> subscriptions_;
};

}  // namespace

int runConnectRelay(const CorePaths& paths) {
    ::signal(SIGPIPE, SIG_IGN);
    StandIn standIn(paths);
    std::string pending;  // standard input not yet handled

    // Waiting for a server.
    std::optional<CoreClient> client = CoreClient::connect(paths);
    while (!client) {
        pollfd wait{STDIN_FILENO, POLLIN, 0};
        int ready = ::poll(&wait, 1, kRetryMs);
        if (ready > 0) {
            char chunk[64 * 1024];
            ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) return 0;
            if (count > 0) pending.append(chunk, static_cast<std::size_t>(count));
            std::size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                if (!standIn.answer(std::string_view(pending).substr(0, end))) return 0;
                pending.erase(0, end + 1);
            }
            // Complete lines are gone by now, so only an unfinished one can grow past the limit;
            // clearing it bounds the memory while no server runs.
            if (pending.size() > kMaxRequestLine) pending.clear();
        }
        client = CoreClient::connect(paths);
    }

    // Relaying.
    int socket = client->fd();
    for (const std::string& line : standIn.subscriptions()) {
        if (!writeAll(socket, line + "\n")) return 1;
    }
    if (!pending.empty() && !writeAll(socket, pending)) return 1;
    char chunk[64 * 1024];
    while (true) {
        pollfd fds[2] = {{socket, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        // Tested for any event, not just POLLIN: a hang-up then ends in recv() returning 0,
        // instead of poll() reporting it again and again. Losing the server returns 1, losing the
        // caller returns 0.
        if (fds[0].revents) {
            ssize_t count = ::recv(socket, chunk, sizeof chunk, 0);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return 1;
            if (!writeAll(STDOUT_FILENO, std::string_view(chunk, static_cast<std::size_t>(count)))) return 0;
        }
        if (fds[1].revents) {
            ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return 0;
            if (!writeAll(socket, std::string_view(chunk, static_cast<std::size_t>(count)))) return 1;
        }
    }
}

}  // namespace vexo::core
