// Opening a pseudo-terminal pair and spawning a session leader on its slave side.

#include "Server/PtyProcess.h"

#include "CoreFailure.h"

#include "Base/PrivateFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace vexo::core {

namespace {

[[noreturn]] void fail(const std::string& what, int errorNumber) {
    throw CoreFailure("spawn-failed", what + ": " + systemMessage(errorNumber));
}

// Owns the posix_spawn attribute and file-action objects for one spawn.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

void setPtySize(int master, int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(master, TIOCSWINSZ, &size);
}

PtyChild spawnOnPty(const PtySpawn& spawn) {
    if (spawn.argv.empty()) throw CoreFailure("bad-request", "the command is empty");

    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master) fail("cannot open a pseudo-terminal", errno);
    if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) fail("cannot unlock the pseudo-terminal", errno);
    char slavePath[128];
    if (int error = ::ptsname_r(master.get(), slavePath, sizeof slavePath); error != 0) {
        fail("cannot name the pseudo-terminal", error);
    }
    setPtySize(master.get(), spawn.rows, spawn.cols);
    // The kernel's default line settings, plus UTF-8 aware erasing. Termios calls on the master
    // act on the terminal the program sees.
    termios modes{};
    if (::tcgetattr(master.get(), &modes) == 0) {
        modes.c_iflag |= IUTF8;
        ::tcsetattr(master.get(), TCSANOW, &modes);
    }

    SpawnSetup setup;
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU}) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawn_file_actions_addchdir_np(&setup.actions, spawn.cwd.c_str());
    // Opened by a session leader without a controlling terminal, the slave becomes its controlling
    // terminal.
    posix_spawn_file_actions_addopen(&setup.actions, 0, slavePath, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, 0, 1);
    posix_spawn_file_actions_adddup2(&setup.actions, 0, 2);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    std::vector<char*> argv;
    for (const std::string& word : spawn.argv) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : spawn.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    // The shell gets the umask the person started VEXO with, not the core's private one.
    if (int error = vexo::base::startWithUserUmask(
            [&] { return ::posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), envp.data()); });
        error != 0) {
        fail("cannot run \"" + spawn.argv[0] + "\"", error);
    }
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!pidfd) {
        // Without a pidfd the program could not be followed: end it and reap it at once.
        int error = errno;
        ::kill(-pid, SIGKILL);
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED);
        fail("cannot follow the program", error);
    }
    int flags = ::fcntl(master.get(), F_GETFL);
    ::fcntl(master.get(), F_SETFL, flags | O_NONBLOCK);
    return PtyChild{std::move(master), pid, std::move(pidfd)};
}

}  // namespace vexo::core
