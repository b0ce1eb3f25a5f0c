#pragma once

// The server of one core session: it holds the session's lock, listens on its socket (same user
// only), hosts the terminals and answers requests, one JSON object per line, until it is told to
// stop or receives SIGTERM or SIGINT. Single-threaded: one poll loop owns every terminal and
// connection. The request methods are in ServerMethods.cpp.

#include "CoreClock.h"
#include "CorePaths.h"
#include "Server/ServerConnection.h"
#include "Server/Terminal.h"
#include "UniqueFd.h"

#include "Base/Json.h"
#include "Base/JsonParser.h"

#include <sys/stat.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::core {

class CoreServer {
public:
    explicit CoreServer(CorePaths paths);
    ~CoreServer();
    CoreServer(const CoreServer&) = delete;
    CoreServer& operator=(const CoreServer&) = delete;

    // Serves until stopped and returns the exit status. `readyFd`, when not -1, receives one byte
    // once the socket listens and is then closed. Throws CoreFailure when the server cannot start
    // (another server holds the session, the socket cannot be bound).
    int run(int readyFd);

private:
    // How long an ended terminal's programs get to leave after the hang-up before they are killed.
    static constexpr std::chrono::seconds kKillGrace{3};
    // Names of removed terminals remembered, so a late request can be told the terminal was removed.
    static constexpr std::size_t kRemovedNamesKept = 1024;

    struct Ending {
        EndingProgram program;
        SteadyTime killAt;
    };

    void start();
    void loop();
    void shutDown();

    void acceptClient();
    void closeConnection(std::uint64_t id);
    void readSignal();
    void serviceConnection(ServerConnection& connection, short revents);
    void serviceTerminal(Terminal& terminal, short revents);
    void reapTerminal(Terminal& terminal);
    void runDeadlines();
    std::optional<SteadyTime> nextDeadline() const;

    // Requests (ServerMethods.cpp).
    void handleLine(ServerConnection& connection, std::string_view line);
    base::Json dispatch(ServerConnection& connection, const std::string& method, const base::Json& params);
    base::Json startTerminal(const base::Json& params);
    base::Json setTerminal(Terminal& terminal, const base::Json& params);
    base::Json respawnTerminal(Terminal& terminal);
    base::Json killTerminal(Terminal& terminal);
    base::Json screenOf(Terminal& terminal, bool styled) const;
    base::Json snapshot() const;
    Terminal& findTerminal(const base::Json& params);
    Terminal* terminalNamed(std::string_view name);

    // Notices to subscribers.
    void emitEvent(std::string_view type, const Terminal* terminal, std::optional<base::Json> data);
    void emitOutput(const Terminal& terminal, std::string_view bytes, bool closed);
    void sendNotice(ServerConnection& connection, std::string_view line);

    CorePaths paths_;
    base::JsonParser parser_;
    std::vector<std::string> environment_;
    SteadyTime startedAt_;
    UniqueFd lock_;
    UniqueFd listener_;
    UniqueFd signals_;
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
    bool stopping_ = false;
    // Set when accepting failed for lack of descriptors: the listener rests until then, or until
    // a connection closes, so the loop does not spin on it.
    std::optional<SteadyTime> acceptsRestUntil_;

    std::uint64_t nextConnection_ = 1;
    std::map<std::uint64_t, std::unique_ptr<ServerConnection>> connections_;
    std::uint64_t nextTerminal_ = 1;
    std::map<std::uint64_t, std::unique_ptr<Terminal>> terminals_;  // by number, so in creation order
    std::vector<Ending> ending_;
    std::deque<std::string> removedNames_;
};

}  // namespace vexo::core
