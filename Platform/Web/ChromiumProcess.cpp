// Starting Chromium with the DevTools pipe on descriptors 3 and 4, and waiting for all of it to end.

#include "ChromiumProcess.h"

#include "Base/FileParts.h"

extern "C" {
#include <sys/pidfd.h>
}

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace vexo::web {

namespace {

// Above the three standard descriptors and the two the child expects, so that the dup2 calls of
// the spawn never overwrite one another.
base::UniqueFd movedHigh(int fd) {
    base::UniqueFd moved(::fcntl(fd, F_DUPFD_CLOEXEC, 10));
    ::close(fd);
    if (!moved) throw std::runtime_error(std::string("cannot move a descriptor: ") + std::strerror(errno));
    return moved;
}

// Whether a process of the group still runs. One that has ended but waits for whoever adopted it
// to reap it writes nothing more, so it does not count.
bool groupRuns(pid_t group) {
    if (::kill(-group, 0) != 0 && errno == ESRCH) return false;
    std::error_code error;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::optional<std::string> stat = base::readFileHead(entry.path() / "stat", 4096);
        if (!stat) continue;
        // The command name in parentheses may hold spaces: the state, parent and group follow the last ")".
        std::size_t close = stat->rfind(')');
        if (close == std::string::npos || close + 2 >= stat->size()) continue;
        // " S parent group ...": the state, then the fields one space apart.
        std::string_view rest = std::string_view(*stat).substr(close + 2);
        const char state = rest.front();
        for (int skipped = 0; skipped < 2; ++skipped) {
            const std::size_t space = rest.find(' ');
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        }
        pid_t member = 0;
        std::from_chars(rest.data(), rest.data() + rest.size(), member);
        if (member == group && state != 'Z' && state != 'X') return true;
    }
    return false;
}

// Between two looks at the group.
constexpr std::chrono::milliseconds groupCheckInterval{10};

}  // namespace

namespace {

bool userNamespacesAllowed() {
    // A child of its own, single-threaded as unshare needs, tries to make a user namespace.
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool chromiumSandboxAvailable() {
    if (::geteuid() == 0) return false;
    static const bool allowed = userNamespacesAllowed();
    return allowed;
}

std::vector<std::string> chromiumArguments(const std::filesystem::path& profile, const ChromiumOptions& options) {
    std::vector<std::string> arguments{
        "--headless=new",
        "--remote-debugging-pipe",
        "--disable-gpu",
        "--disable-dev-shm-usage",
        // No background traffic of the browser's own.
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-extensions",
        "--disable-default-apps",
        "--no-first-run",
        "--no-default-browser-check",
        "--metrics-recording-only",
        // Every surface paints and runs timers as if it were the one in front.
        "--disable-background-timer-throttling",
        "--disable-renderer-backgrounding",
        "--disable-backgrounding-occluded-windows",
        "--user-data-dir=" + profile.string(),
    };
    if (!options.sandbox) arguments.insert(arguments.begin() + 2, "--no-sandbox");
    if (options.namesToLoopback) arguments.push_back("--host-resolver-rules=MAP * 127.0.0.1");
    arguments.push_back("about:blank");
    return arguments;
}

ChromiumChild startChromium(const std::filesystem::path& executable, const std::filesystem::path& profile,
                            const ChromiumOptions& options) {
    // Sockets rather than pipes, so our writes can refuse SIGPIPE (MSG_NOSIGNAL) when it has gone.
    int commandPair[2];
    int messagePair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commandPair) != 0)
        throw std::runtime_error(std::string("cannot make the command channel: ") + std::strerror(errno));
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, messagePair) != 0) {
        ::close(commandPair[0]);
        ::close(commandPair[1]);
        throw std::runtime_error(std::string("cannot make the message channel: ") + std::strerror(errno));
    }
    base::UniqueFd ourCommands = movedHigh(commandPair[0]);
    base::UniqueFd theirCommands = movedHigh(commandPair[1]);
    base::UniqueFd ourMessages = movedHigh(messagePair[0]);
    base::UniqueFd theirMessages = movedHigh(messagePair[1]);
    ::shutdown(ourMessages.get(), SHUT_WR);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, theirCommands.get(), 3);
    posix_spawn_file_actions_adddup2(&actions, theirMessages.get(), 4);
    posix_spawn_file_actions_addclosefrom_np(&actions, 5);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> arguments = chromiumArguments(profile, options);
    std::string program = executable.string();
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    int status = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (status != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(status));

    ChromiumChild child;
    child.pid = pid;
    child.pidfd = base::UniqueFd(static_cast<int>(::pidfd_open(pid, 0)));
    child.commands = std::move(ourCommands);
    child.messages = std::move(ourMessages);
    ::fcntl(child.messages.get(), F_SETFL, ::fcntl(child.messages.get(), F_GETFL) | O_NONBLOCK);
    return child;
}

void awaitChromiumEnd(pid_t pid, int pidfd, std::chrono::milliseconds grace) {
    using Clock = std::chrono::steady_clock;
    // After the kill, processes that are in the middle of a system call take a moment to go.
    constexpr std::chrono::seconds killWait{5};
    auto until = Clock::now() + grace;
    bool killed = false;
    bool reaped = false;
    for (;;) {
        if (!reaped) {
            const pid_t ended = ::waitpid(pid, nullptr, WNOHANG);
            reaped = ended == pid || (ended < 0 && errno == ECHILD);
        }
        if (reaped && !groupRuns(pid)) return;
        const auto now = Clock::now();
        if (now >= until) {
            if (killed) break;
            ::kill(-pid, SIGKILL);
            killed = true;
            until = now + killWait;
        }
        // Until the browser ends, its exit wakes the wait early; after it, the group is looked at again.
        pollfd exit{reaped ? -1 : pidfd, POLLIN, 0};
        const auto pause = std::min(std::chrono::ceil<std::chrono::milliseconds>(until - now), groupCheckInterval);
        ::poll(&exit, 1, static_cast<int>(pause.count()));
    }
    if (!reaped) ::waitpid(pid, nullptr, 0);
}

}  // namespace vexo::web
