// Starting Chromium with the DevTools pipe on descriptors 3 and 4.

#include "ChromiumProcess.h"

extern "C" {
#include <sys/pidfd.h>
}

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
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

std::vector<std::string> chromiumArguments(const std::filesystem::path& profile) {
    return {
        "--headless=new",
        "--remote-debugging-pipe",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-dev-shm-usage",
        // A closed network: no background traffic, and name look-ups only for loopback.
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-extensions",
        "--disable-default-apps",
        "--no-first-run",
        "--no-default-browser-check",
        "--metrics-recording-only",
        "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1 , EXCLUDE localhost",
        // Every surface paints and runs timers as if it were the one in front.
        "--disable-background-timer-throttling",
        "--disable-renderer-backgrounding",
        "--disable-backgrounding-occluded-windows",
        "--user-data-dir=" + profile.string(),
        "about:blank",
    };
}

ChromiumChild startChromium(const std::filesystem::path& executable, const std::filesystem::path& profile) {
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

    std::vector<std::string> arguments = chromiumArguments(profile);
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
