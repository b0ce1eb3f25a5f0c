// Starting Chromium with the DevTools pipe on descriptors 3 and 4.

#include "ChromiumProcess.h"

extern "C" {
#include <sys/pidfd.h>
}

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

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

}  // namespace vexo::web
