// Launching a server process in the background and stopping one.

#include "Client/ServerLauncher.h"

#include "Client/CoreClient.h"
#include "CoreFailure.h"
#include "UniqueFd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// Runs this program again as a detached server and stops a running one, each time waiting for
// proof rather than sleeping. launchServer prepares folder, log and pipe, spawns the child, and
// waits for one byte on the pipe. stopServer asks over the socket and then waits on a process
// descriptor. Both use CoreClient::connect to find out whether a server answers for the session.
extern char** environ;

namespace vexo::core {

namespace {

// The first descriptor after the standard streams, so that everything from 4 up can be closed in
// the child.
constexpr int kReadyFd = 3;
constexpr int kStartTimeoutMs = 10'000;
constexpr int kStopTimeoutMs = 10'000;
// A log that has grown past this is started afresh when the next server starts.
constexpr off_t kLogLimit = 1 << 20;

// The link names the running executable itself, independent of argv[0], PATH and the working
// directory.
std::string selfPath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw CoreFailure("io", "cannot find this program's file: " + error.message());
    return path.native();
}

UniqueFd openLog(const CorePaths& paths) {
    struct stat info {};
    // A log of exactly 1,048,576 bytes is kept; one byte more empties it. A missing log makes stat
    // fail and is simply created by open.
    int truncate = ::stat(paths.log.c_str(), &info) == 0 && info.st_size > kLogLimit ? O_TRUNC : 0;
    UniqueFd log(::open(paths.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | truncate, 0600));
    if (!log) throw CoreFailure("io", "cannot open the log " + paths.log.native() + ": " + systemMessage(errno));
    return log;
}

}  // namespace

void launchServer(const CorePaths& paths) {
    // Must come first: the log opened next lies in this folder.
    prepareRuntimeFolder(paths.folder);
    UniqueFd log = openLog(paths);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw CoreFailure("io", "cannot make a pipe: " + systemMessage(errno));
    UniqueFd readyRead(ends[0]);
    UniqueFd readyWrite(ends[1]);

    std::string program = selfPath();
    std::vector<std::string> arguments{"mustr-core", "server", "run"};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        // Old values are left out so that the entries added below are the only ones; with
        // duplicates, getenv could find the stale one.
        if (std::strncmp(*entry, "MX_READY_FD=", 12) != 0 && std::strncmp(*entry, "MX_SESSION=", 11) != 0) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back("MX_READY_FD=" + std::to_string(kReadyFd));
    environment.push_back("MX_SESSION=" + paths.session);
    // argv and envp point into the strings above, so those vectors must not change before the
    // spawn.
    std::vector<char*> argv;
    for (std::string& word : arguments) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGHUP, SIGINT, SIGTERM}) sigaddset(&defaults, signal);
    // The new session detaches the server from the caller's terminal. Ignored and blocked signals
    // survive exec, so both are reset for the server.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The log is copied to 1 and 2 before descriptor 3 is overwritten, since the log may itself be
    // number 3. The copies lose the close-on-exec flag that the originals carry.
    posix_spawn_file_actions_adddup2(&actions, log.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, log.get(), 2);
    posix_spawn_file_actions_adddup2(&actions, readyWrite.get(), kReadyFd);
    // Whatever else this client inherited (a caller's pipes among them) must not be held open for
    // the life of the server.
    posix_spawn_file_actions_addclosefrom_np(&actions, kReadyFd + 1);
    pid_t pid = -1;
    int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number, so errno is not consulted.
    if (error != 0) throw CoreFailure("spawn-failed", "cannot start the core server: " + systemMessage(error));
    // With our copy closed, a child that exits without reporting gives end of file at once;
    // otherwise the poll would last the full ten seconds.
    readyWrite.reset();

    pollfd wait{readyRead.get(), POLLIN, 0};
    char byte = 0;
    int ready;
    do {
        ready = ::poll(&wait, 1, kStartTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    bool listening = ready > 0 && ::read(readyRead.get(), &byte, 1) == 1 && byte == '1';
    if (listening) return;
    // The server gave up (or hangs): reap it if it has gone, then see whether another server
    // answers in its place.
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG);
    if (CoreClient::connect(paths)) return;
    throw CoreFailure("start-failed", "the core server did not start; see " + paths.log.native());
}

bool stopServer(const CorePaths& paths) {
    std::optional<CoreClient> client = CoreClient::connect(paths);
    if (!client) return false;
    base::Json status = client->call("server.status");
    const base::Json* pidValue = status.find("pid");
    std::optional<std::int64_t> pid = pidValue ? pidValue->asInt64() : std::nullopt;
    // Opened before the stop request, so that the wait concerns this very process even if its
    // number is reused afterwards. Without a pid the descriptor stays empty and no wait follows.
    UniqueFd pidfd(pid ? static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(*pid), 0)) : -1);
    client->call("server.stop");
    if (!pidfd) return true;  // already gone
    // A process descriptor becomes readable when its process exits.
    pollfd wait{pidfd.get(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&wait, 1, kStopTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) throw CoreFailure("stop-failed", "the core server did not stop in time");
    return true;
}

}  // namespace vexo::core
