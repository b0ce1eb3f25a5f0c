// The core server's start, poll loop and shut-down, and the notices it sends to subscribers.

#include "Server/CoreServer.h"

#include "CoreFailure.h"
#include "CoreLog.h"
#include "JsonLine.h"

#include "Base/Base64.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// Serves all clients and terminals from one thread. start takes the session lock before it touches
// the socket; each pass of loop builds a fresh descriptor list, hands the ready ones to the
// service methods, then runs the deadlines and flushes the connections; shutDown drains what is
// left. Terminal output travels from serviceTerminal through emitOutput and emitEvent to
// sendNotice, which passes it to the subscribed connections. A handler may remove an object that a
// later slot refers to, so slots carry keys, not pointers. Programs parted from their terminal
// wait in ending_ until they are reaped.
extern char** environ;

namespace vexo::core {

using base::Json;

namespace {

// How long a closed terminal side may precede its program's exit before the terminal counts as
// lost (a program's exit closes its terminal just before the kernel reports the exit).
constexpr auto kLostGrace = std::chrono::milliseconds(250);
// Time between the hang-up and SIGKILL when the whole server stops. shutDown waits half a second
// longer than this, so killed programs can still be reaped in its loop.
constexpr auto kShutdownGrace = std::chrono::seconds(1);
constexpr rlim_t kFileLimit = 16384;
// How long the listener stays out of the poll list after descriptors ran out.
constexpr auto kAcceptRest = std::chrono::seconds(1);
// Output read from one terminal in one pass, so one busy terminal cannot starve the others.
constexpr int kReadsPerPass = 4;

// Blocks until the program has exited, so it is called only after SIGKILL was sent.
void reapNow(pid_t pid) {
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED);
}

// With WNOHANG, waitid() also returns 0 when the program still runs and leaves si_pid at 0, so the
// return value alone does not prove an exit.
bool reapIfExited(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG) == 0 && info.si_pid != 0;
}

// Gives the timeout for poll(), where -1 waits without end. The cast cuts off fractions, so 1 is
// added: with 0.4 ms left, 0 would make the loop spin until the deadline, while 1 sleeps past it.
// A deadline 5 ms ago gives -4, clamped to 0. The upper clamp keeps far deadlines, such as
// SteadyTime::max(), within an int.
int millisecondsUntil(std::optional<SteadyTime> deadline) {
    if (!deadline) return -1;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - steadyNow()).count();
    return static_cast<int>(std::clamp<long long>(wait + 1, 0, 60'000));
}

}  // namespace

CoreServer::CoreServer(CorePaths paths) : paths_(std::move(paths)), startedAt_(steadyNow()) {
    // The environment is copied without the variable that names the ready descriptor, since run
    // closes that descriptor and its number may later mean something else. The 12 characters
    // compared include the equals sign, so longer names with the same start are kept.
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "MX_READY_FD=", 12) != 0) environment_.emplace_back(*entry);
    }
}

CoreServer::~CoreServer() = default;

int CoreServer::run(int readyFd) {
    start();
    logLine("serving session \"" + paths_.session + "\" on " + paths_.socket.native());
    if (readyFd >= 0) {
        // The result is ignored on purpose: if the reader has gone, the server still serves. start
        // has already ignored SIGPIPE, so the write cannot end the process.
        [[maybe_unused]] ssize_t written = ::write(readyFd, "1", 1);
        ::close(readyFd);
    }
    while (!stopping_) loop();
    shutDown();
    return 0;
}

void CoreServer::start() {
    prepareRuntimeFolder(paths_.folder);
    // O_CLOEXEC matters for the lock itself: flock() belongs to the open file, so a program that
    // inherited the descriptor would keep the session locked after this server is gone. O_NOFOLLOW
    // makes the open fail on a symbolic link.
    lock_.reset(::open(paths_.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock_) throw CoreFailure("io", "cannot open " + paths_.lock.native() + ": " + systemMessage(errno));
    if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            throw CoreFailure("already-running", "a core server already runs for session \"" + paths_.session + "\"");
        }
        throw CoreFailure("io", "cannot lock " + paths_.lock.native() + ": " + systemMessage(errno));
    }

    // Holding the lock, any socket file left here belongs to a server that is gone.
    ::unlink(paths_.socket.c_str());
    // Non-blocking, so that accept4() returns at once if a client gives up between poll() and the
    // accept.
    listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener_) throw CoreFailure("io", "cannot make a socket: " + systemMessage(errno));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, paths_.socket.c_str(), paths_.socket.native().size());
    // The mask makes bind() create the socket file without access for group and others, leaving no
    // moment before chmod() in which it is open wider. The error is saved before later calls can
    // change errno.
    mode_t oldMask = ::umask(077);
    int bound = ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    int bindError = errno;
    ::umask(oldMask);
    if (bound != 0) throw CoreFailure("io", "cannot bind " + paths_.socket.native() + ": " + systemMessage(bindError));
    ::chmod(paths_.socket.c_str(), 0600);
    if (::listen(listener_.get(), 128) != 0) throw CoreFailure("io", "cannot listen: " + systemMessage(errno));
    // Remembers which file this server made, so that shutDown removes the path only while it still
    // names that file.
    struct stat info {};
    if (::stat(paths_.socket.c_str(), &info) == 0) {
        socketDevice_ = info.st_dev;
        socketInode_ = info.st_ino;
    }

    // The signals must be blocked, or they would take their default action and end the process
    // instead of waiting to be read from the signalfd.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    ::sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    signals_.reset(::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK));
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);

    // Each terminal holds two descriptors. The terminals' programs inherit the limit, so it is
    // raised only as far as a server with many terminals needs.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < kFileLimit) {
        // The soft limit cannot pass the hard one: with a hard limit of 4096 the result is 4096,
        // not kFileLimit.
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, kFileLimit);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    if (::chdir("/") != 0) logLine("cannot change to the root folder: " + systemMessage(errno));
}

void CoreServer::loop() {
    enum class Kind { signal, listener, connection, master, program, ending };
    struct Slot {
        Kind kind;
        std::uint64_t key;
    };
    std::vector<pollfd> fds;
    std::vector<Slot> slots;
    // Keeps both vectors in step: slots[i] always describes fds[i].
    auto watch = [&](int fd, short events, Kind kind, std::uint64_t key) {
        fds.push_back(pollfd{fd, events, 0});
        slots.push_back(Slot{kind, key});
    };
    if (signals_) watch(signals_.get(), POLLIN, Kind::signal, 0);
    if (acceptsRestUntil_ && steadyNow() >= *acceptsRestUntil_) acceptsRestUntil_.reset();
    if (!acceptsRestUntil_) watch(listener_.get(), POLLIN, Kind::listener, 0);
    for (auto& [key, connection] : connections_) {
        // The event mask may be 0 here; poll() still reports a hang-up or an error, so a
        // connection that wants neither reading nor writing is still noticed when it breaks.
        short events = static_cast<short>((connection->wantsRead() ? POLLIN : 0) | (connection->wantsWrite() ? POLLOUT : 0));
        watch(connection->fd(), events, Kind::connection, key);
    }
    for (auto& [key, terminal] : terminals_) {
        if (terminal->outputFd() >= 0) {
            watch(terminal->outputFd(), static_cast<short>(POLLIN | (terminal->wantsWrite() ? POLLOUT : 0)), Kind::master,
                  key);
        }
        if (terminal->pidFd() >= 0) watch(terminal->pidFd(), POLLIN, Kind::program, key);
    }
    for (const Ending& ending : ending_) watch(ending.program.pidfd.get(), POLLIN, Kind::ending, 0);

    std::optional<SteadyTime> wakeAt = nextDeadline();
    if (acceptsRestUntil_ && (!wakeAt || *acceptsRestUntil_ < *wakeAt)) wakeAt = acceptsRestUntil_;
    int ready = ::poll(fds.data(), fds.size(), millisecondsUntil(wakeAt));
    // After EINTR ready is -1, so the slots are skipped, but the deadlines and the flush below
    // still run.
    if (ready < 0 && errno != EINTR) {
        logLine("poll failed: " + systemMessage(errno));
        stopping_ = true;
        return;
    }

    bool programEnded = false;
    for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
        short revents = fds[i].revents;
        if (revents == 0) continue;
        const Slot& slot = slots[i];
        switch (slot.kind) {
        case Kind::signal: readSignal(); break;
        case Kind::listener: acceptClient(); break;
        case Kind::connection:
            if (auto found = connections_.find(slot.key); found != connections_.end()) {
                serviceConnection(*found->second, revents);
            }
            break;
        case Kind::master:
            // The descriptor is compared as well as the key, because an earlier handler in this
            // pass may have given the terminal a new one; the event would then belong to the old
            // descriptor.
            if (auto found = terminals_.find(slot.key); found != terminals_.end() && found->second->outputFd() == fds[i].fd) {
                serviceTerminal(*found->second, revents);
            }
            break;
        case Kind::program:
            if (auto found = terminals_.find(slot.key); found != terminals_.end() && found->second->pidFd() == fds[i].fd) {
                reapTerminal(*found->second);
            }
            break;
        case Kind::ending: programEnded = true; break;
        }
    }
    if (programEnded) std::erase_if(ending_, [](const Ending& ending) { return reapIfExited(ending.program.pid); });

    runDeadlines();
    // Sends what the handlers queued in this pass right away, without waiting for another poll()
    // to report the socket writable. What does not fit keeps wantsWrite() true and is watched for
    // POLLOUT in the next pass.
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (it->second->wantsWrite() && !it->second->flush()) {
            it = connections_.erase(it);
            acceptsRestUntil_.reset();
        } else {
            ++it;
        }
    }
}

void CoreServer::closeConnection(std::uint64_t id) {
    if (connections_.erase(id) > 0) acceptsRestUntil_.reset();  // a descriptor is free again
}

void CoreServer::acceptClient() {
    UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!client) {
        // The waiting client stays in the queue and keeps the listener readable, so without the
        // rest each poll() would return at once and fail again.
        if (errno == EMFILE || errno == ENFILE) {
            if (!acceptsRestUntil_) logLine("out of file descriptors: not accepting clients for a while");
            acceptsRestUntil_ = steadyNow() + kAcceptRest;
        }
        return;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(client.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        logLine("refused a client of user " + std::to_string(peer.uid) + " (pid " + std::to_string(peer.pid) + ")");
        return;
    }
    // Numbers are not reused, unlike descriptors, so a slot of a closed connection cannot reach a
    // newer one.
    std::uint64_t id = nextConnection_++;
    connections_.emplace(id, std::make_unique<ServerConnection>(std::move(client), id));
}

// Reads until the signalfd is empty. It only sets the flag, so the current pass still finishes
// before run goes on to shutDown.
void CoreServer::readSignal() {
    signalfd_siginfo info{};
    while (::read(signals_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        logLine("stopping on signal " + std::to_string(info.ssi_signo) + " from pid " + std::to_string(info.ssi_pid));
        stopping_ = true;
    }
}

void CoreServer::serviceConnection(ServerConnection& connection, short revents) {
    if (!(revents & (POLLIN | POLLHUP | POLLERR))) return;
    std::uint64_t id = connection.id();
    bool open = connection.readLines([&](std::string_view line) { handleLine(connection, line); },
                                     [&] {
                                         logLine("dropped a request line longer than " +
                                                 std::to_string(kMaxRequestLine) + " bytes from client " +
                                                 std::to_string(id));
                                     });
    // Closing waits until readLines has returned, because it destroys the connection that
    // readLines and its callbacks are using.
    if (!open) closeConnection(id);
}

void CoreServer::serviceTerminal(Terminal& terminal, short revents) {
    if (revents & POLLOUT) terminal.writeInput();
    // A hang-up also leads to reading, so output the program left behind is sent before the
    // closing notice.
    if (!(revents & (POLLIN | POLLHUP | POLLERR))) return;
    std::string chunk;
    for (int i = 0; i < kReadsPerPass; ++i) {
        bool open = terminal.readOutput(chunk);
        if (!chunk.empty()) emitOutput(terminal, chunk, false);
        // Before the title: a program that has just come sets its own.
        if (std::optional<Json> change = terminal.takeForegroundChange())
            emitEvent("foreground", &terminal, std::move(*change));
        std::optional<std::string> title = terminal.takeTitleChange();
        if (title) emitEvent("title", &terminal, Json::object({{"title", *title}}));
        for (std::string& directory : terminal.takeDirectoryChanges(title.has_value()))
            emitEvent("directory", &terminal, Json::object({{"cwd", std::move(directory)}}));
        for (int bells = terminal.screen().takeBells(); bells > 0; --bells) emitEvent("bell", &terminal, std::nullopt);
        if (!open) {
            emitOutput(terminal, {}, true);
            // The program was reaped before its terminal closed, so the hang-up needs no grace
            // period. While the state is still live the hang-up time stays, and either
            // reapTerminal clears it or runDeadlines declares the terminal lost.
            if (terminal.state() != TerminalState::live) terminal.clearHangUp();
            return;
        }
        if (chunk.empty()) return;
    }
}

// Clearing the hang-up time here is what stops a later "lost" event. If the terminal closes at 0
// ms and the exit arrives at 40 ms, "finished" is sent and the deadline at 250 ms no longer
// exists.
void CoreServer::reapTerminal(Terminal& terminal) {
    terminal.reap();
    if (terminal.state() != TerminalState::finished) return;
    terminal.clearHangUp();
    emitEvent("finished", &terminal, Json::object({{"state", "finished"}, {"exit", terminal.exitStatus().value_or(0)}}));
}

// Must consider the same deadlines that runDeadlines acts on; one missing here would be handled
// only when something else wakes the loop.
std::optional<SteadyTime> CoreServer::nextDeadline() const {
    std::optional<SteadyTime> next;
    auto consider = [&](SteadyTime at) {
        if (!next || at < *next) next = at;
    };
    for (const auto& [key, terminal] : terminals_) {
        if (auto hungUp = terminal->hungUpAt()) consider(*hungUp + kLostGrace);
    }
    for (const Ending& ending : ending_) consider(ending.killAt);
    return next;
}

void CoreServer::runDeadlines() {
    SteadyTime now = steadyNow();
    for (auto& [key, terminal] : terminals_) {
        auto hungUp = terminal->hungUpAt();
        if (!hungUp || now < *hungUp + kLostGrace) continue;
        terminal->clearHangUp();
        if (terminal->state() != TerminalState::live) continue;
        terminal->markLost();
        emitEvent("lost", terminal.get(), Json::object({{"state", "lost"}}));
    }
    for (Ending& ending : ending_) {
        if (now < ending.killAt) continue;
        ::kill(-ending.program.pid, SIGKILL);
        // The signal goes out once, to the whole process group. The entry stays, now without a
        // real deadline, until the program is reaped.
        ending.killAt = SteadyTime::max();
    }
}

// Hang-ups go out first, so all programs share one grace period. With the hang-up at 0 ms, SIGKILL
// follows at 1000 ms and the wait ends at 1500 ms at the latest, or sooner once no program and no
// unsent reply is left.
void CoreServer::shutDown() {
    logLine("stopping with " + std::to_string(terminals_.size()) + " terminal(s)");
    SteadyTime killAt = steadyNow() + kShutdownGrace;
    for (auto& [key, terminal] : terminals_) {
        if (auto program = terminal->hangUp()) ending_.push_back(Ending{std::move(*program), killAt});
    }
    terminals_.clear();
    listener_.reset();
    struct stat info {};
    if (::stat(paths_.socket.c_str(), &info) == 0 && info.st_dev == socketDevice_ && info.st_ino == socketInode_) {
        ::unlink(paths_.socket.c_str());
    }

    // Let the programs leave and the last replies reach their clients, for a short while.
    SteadyTime giveUp = steadyNow() + kShutdownGrace + std::chrono::milliseconds(500);
    while (steadyNow() < giveUp) {
        std::erase_if(ending_, [](const Ending& ending) { return reapIfExited(ending.program.pid); });
        // Only connections with bytes still to send are kept; no more requests are read from them.
        std::erase_if(connections_, [](auto& entry) { return !entry.second->wantsWrite() || !entry.second->flush(); });
        runDeadlines();
        if (ending_.empty() && connections_.empty()) break;
        std::vector<pollfd> fds;
        for (const Ending& ending : ending_) fds.push_back(pollfd{ending.program.pidfd.get(), POLLIN, 0});
        for (const auto& [key, connection] : connections_) fds.push_back(pollfd{connection->fd(), POLLOUT, 0});
        ::poll(fds.data(), fds.size(), 50);
    }
    // Whoever outlasted the wait is killed and reaped here, so the server leaves no child of its
    // own behind.
    for (const Ending& ending : ending_) {
        ::kill(-ending.program.pid, SIGKILL);
        reapNow(ending.program.pid);
    }
    ending_.clear();
    connections_.clear();
}

// A client that reads too slowly loses its subscriptions but keeps its connection, so it can still
// send requests and subscribe again.
void CoreServer::sendNotice(ServerConnection& connection, std::string_view line) {
    if (connection.sendNotice(line)) return;
    logLine("client " + std::to_string(connection.id()) + " fell behind; its subscriptions ended");
    connection.subscribed = false;
    connection.outputs.clear();
}

void CoreServer::emitEvent(std::string_view type, const Terminal* terminal, std::optional<Json> data) {
    Json params = Json::object({{"type", type}});
    if (terminal) params.asObject()->push_back({"terminal", terminal->address()});
    if (data) params.asObject()->push_back({"data", std::move(*data)});
    std::string line = jsonLine(Json::object({{"jsonrpc", "2.0"}, {"method", "event"}, {"params", std::move(params)}}));
    for (auto& [key, connection] : connections_) {
        if (connection->subscribed) sendNotice(*connection, line);
    }
}

// The line is built at the first subscriber and shared by the rest, so output nobody follows costs
// no encoding. The closing notice carries "closed" in place of bytes and ends the subscription to
// this terminal.
void CoreServer::emitOutput(const Terminal& terminal, std::string_view bytes, bool closed) {
    std::optional<std::string> line;
    for (auto& [key, connection] : connections_) {
        if (!connection->outputs.contains(terminal.address())) continue;
        if (!line) {
            Json params = Json::object({{"terminal", terminal.address()}});
            if (closed) {
                params.asObject()->push_back({"closed", true});
            } else {
                params.asObject()->push_back({"base64", base::base64Encode(bytes)});
            }
            line = jsonLine(Json::object({{"jsonrpc", "2.0"}, {"method", "output"}, {"params", std::move(params)}}));
        }
        sendNotice(*connection, *line);
        if (closed) connection->outputs.erase(terminal.address());
    }
}

}  // namespace vexo::core
