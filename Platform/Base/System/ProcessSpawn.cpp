// Starting a child with posix_spawn and watching, signalling and reaping it through its pidfd.

#include "Base/Process.h"

#include "Base/PrivateFiles.h"

#include "ProcessGroupCheck.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <system_error>
#include <utility>

// Starts a program with posix_spawn and returns an owner for its process id, its pidfd and the
// parent's pipe ends. The start gathers file actions, attributes, arguments and environment in
// locals that must last until the spawn call returns. Waiting goes through the pidfd and stores
// the exit status, which from then on marks the process as reaped. Group signals go to the negated
// process id, which works because the child is spawned as the leader of its own group or session.
// A failed start throws SpawnError, a failed wait std::system_error.
extern char** environ;

namespace vexo::base {

namespace {

using Clock = std::chrono::steady_clock;


void closeFd(int& fd) noexcept {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Closes on scope exit, so a throw midway through spawnProcess leaks no pipe end. Whoever takes
// the number out must leave -1 behind.
struct OwnedFd {
    int fd = -1;
    OwnedFd() = default;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() { closeFd(fd); }
};

// Keeps the descriptor clear of 0, 1 and 2, so that duplicating it onto a standard stream in the
// child is never a no-op that would leave it close-on-exec.
void moveAboveStdio(OwnedFd& owned) {
    if (owned.fd > 2) return;
    int moved = ::fcntl(owned.fd, F_DUPFD_CLOEXEC, 3);
    // Saved before the close below, which may overwrite errno.
    int error = errno;
    closeFd(owned.fd);
    if (moved < 0) throw SpawnError(error);
    owned.fd = moved;
}

struct Pipe {
    OwnedFd read;
    OwnedFd write;

    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw SpawnError(errno);
        // Both ends get their owners before either is moved, so a throw from a move still closes
        // both.
        read.fd = fds[0];
        write.fd = fds[1];
        moveAboveStdio(read);
        moveAboveStdio(write);
    }
};

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { ::posix_spawn_file_actions_init(&actions); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    // The posix_spawn functions return their error number instead of setting errno.
    void check(int rc) {
        if (rc != 0) throw SpawnError(rc);
    }
};

struct Attributes {
    posix_spawnattr_t attr;
    Attributes() { ::posix_spawnattr_init(&attr); }
    ~Attributes() { ::posix_spawnattr_destroy(&attr); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

// Sets exactly one field: exit(3) gives code 3, a death by SIGKILL gives signal 9 and no code.
ExitStatus statusOf(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) return {.code = info.si_status, .signal = std::nullopt};
    return {.code = std::nullopt, .signal = info.si_status};
}

}  // namespace

Environment inheritedEnvironment() {
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        // Splits at the first equals sign, so A=b=c gives the name A and the value b=c.
        auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

SpawnError::SpawnError(int code) : std::runtime_error(std::generic_category().message(code)), code_(code) {}

ChildProcess spawnProcess(const ProcessCommand& command, const SpawnOptions& options) {
    FileActions files;
    std::optional<Pipe> pipes[3];
    const Stdio* setups[3] = {&options.input, &options.output, &options.error};
    for (int stream = 0; stream < 3; ++stream) {
        const Stdio& setup = *setups[stream];
        switch (setup.kind) {
        case Stdio::Kind::null:
            files.check(::posix_spawn_file_actions_addopen(&files.actions, stream, "/dev/null",
                                                           stream == 0 ? O_RDONLY : O_WRONLY, 0));
            break;
        case Stdio::Kind::pipe: {
            Pipe& pipe = pipes[stream].emplace();
            // The child reads its input but writes its output and error, so only stream 0 gets the
            // read end.
            files.check(::posix_spawn_file_actions_adddup2(&files.actions, stream == 0 ? pipe.read.fd : pipe.write.fd,
                                                           stream));
            break;
        }
        case Stdio::Kind::inherit:
            break;
        case Stdio::Kind::descriptor:
            files.check(::posix_spawn_file_actions_adddup2(&files.actions, setup.fd, stream));
            break;
        }
    }
    // The child gets its three standard streams and nothing else, whatever a library left open
    // without close-on-exec.
    files.check(::posix_spawn_file_actions_addclosefrom_np(&files.actions, 3));
    // File actions run in the order added and before the exec, so a relative executable path is
    // looked up from this folder.
    if (command.directory)
        files.check(::posix_spawn_file_actions_addchdir_np(&files.actions, command.directory->c_str()));

    Attributes attributes;
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // Either way the child leads a group numbered like its own pid, which every later kill of -pid
    // relies on.
    flags |= options.group == ProcessGroup::newSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
    ::posix_spawnattr_setflags(&attributes.attr, flags);
    ::posix_spawnattr_setpgroup(&attributes.attr, 0);
    sigset_t none;
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes.attr, &none);
    // Every catchable signal back to its default: an ignored disposition (SIGPIPE above all) would
    // otherwise survive the exec.
    sigset_t all;
    ::sigfillset(&all);
    ::sigdelset(&all, SIGKILL);
    ::sigdelset(&all, SIGSTOP);
    ::posix_spawnattr_setsigdefault(&attributes.attr, &all);

    std::vector<char*> argv;
    argv.reserve(command.arguments.size() + 2);
    argv.push_back(const_cast<char*>(command.executable.c_str()));
    for (const auto& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> entries;
    std::vector<char*> envp;
    char** env = environ;
    if (command.environment) {
        // All strings are in place before a pointer to one is taken; growing the vector afterwards
        // could move them and leave envp dangling. A given but empty environment starts the
        // program with no variables, while an absent one passes on the parent's.
        entries.reserve(command.environment->size());
        for (const auto& [name, value] : *command.environment) entries.push_back(name + "=" + value);
        for (auto& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);
        env = envp.data();
    }

    pid_t pid = -1;
    // The program gets the umask the person started VEXO with, not VEXO's private one.
    int rc = startWithUserUmask(
        [&] { return ::posix_spawn(&pid, command.executable.c_str(), &files.actions, &attributes.attr, argv.data(), env); });
    // A failed exec is reported here too: a missing program gives ENOENT, not a child that exits
    // at once.
    if (rc != 0) throw SpawnError(rc);

    ChildProcess child;
    child.pid_ = pid;
    child.pidfd_ = ::pidfd_open(pid, 0);
    if (child.pidfd_ < 0) {
        int error = errno;
        ::kill(-pid, SIGKILL);
        int ignored;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
        // The child has just been reaped, so the destructor run by the throw must not signal this
        // pid again.
        child.pid_ = -1;
        throw SpawnError(error);
    }
    for (int stream = 0; stream < 3; ++stream) {
        if (!pipes[stream]) continue;
        // Only the parent's end becomes non-blocking; the two ends of a pipe keep separate flags,
        // so the program sees ordinary blocking streams.
        int& ours = stream == 0 ? pipes[stream]->write.fd : pipes[stream]->read.fd;
        ::fcntl(ours, F_SETFL, ::fcntl(ours, F_GETFL) | O_NONBLOCK);
        // The child's ends stay in pipes and close on return. Were the parent to keep a write end,
        // its reads would never reach end of file.
        child.stdio_[stream] = std::exchange(ours, -1);
    }
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      stdio_{std::exchange(other.stdio_[0], -1), std::exchange(other.stdio_[1], -1),
             std::exchange(other.stdio_[2], -1)},
      status_(std::exchange(other.status_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The process held so far is killed and reaped before its fields are overwritten.
        reset();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::exchange(other.pidfd_, -1);
        for (int i = 0; i < 3; ++i) stdio_[i] = std::exchange(other.stdio_[i], -1);
        status_ = std::exchange(other.status_, std::nullopt);
    }
    return *this;
}

ChildProcess::~ChildProcess() { reset(); }

// An unreaped child is killed with its whole group, without grace, and waited for so that no
// zombie stays. Once a status is stored, only descriptors are closed and leftover group members
// are not signalled. The pidfd goes last because the wait needs it.
void ChildProcess::reset() noexcept {
    for (int& fd : stdio_) closeFd(fd);
    if (pid_ > 0 && !status_) {
        ::kill(-pid_, SIGKILL);
        siginfo_t info{};
        while (::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED) < 0 && errno == EINTR) {
        }
    }
    closeFd(pidfd_);
    pid_ = -1;
    status_.reset();
}

int ChildProcess::fd(StdStream stream) const noexcept { return stdio_[static_cast<int>(stream)]; }

void ChildProcess::close(StdStream stream) noexcept { closeFd(stdio_[static_cast<int>(stream)]); }

// The caller takes over closing the returned descriptor; the destructor no longer sees it.
int ChildProcess::release(StdStream stream) noexcept { return std::exchange(stdio_[static_cast<int>(stream)], -1); }

std::optional<ExitStatus> ChildProcess::tryWait() {
    if (status_ || pid_ <= 0) return status_;
    siginfo_t info{};
    int rc;
    while ((rc = ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG)) < 0 && errno == EINTR) {
    }
    if (rc < 0) throw std::system_error(errno, std::generic_category(), "waitid");
    // With WNOHANG, waitid also returns 0 for a child still running; the zeroed si_pid tells the
    // two apart.
    if (info.si_pid == 0) return std::nullopt;
    status_ = statusOf(info);
    return status_;
}

ExitStatus ChildProcess::wait() {
    if (status_) return *status_;
    siginfo_t info{};
    while (::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED) < 0) {
        if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitid");
    }
    status_ = statusOf(info);
    return *status_;
}

std::optional<ExitStatus> ChildProcess::waitFor(std::chrono::milliseconds limit) {
    if (status_) return status_;
    auto deadline = Clock::now() + limit;
    while (true) {
        // Rounded up, so 0.4 ms left sleeps 1 ms instead of spinning on a zero time-out. It is
        // worked out anew after each interruption, so signals do not lengthen the wait.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd watch{.fd = pidfd_, .events = POLLIN, .revents = 0};
        int rc = ::poll(&watch, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (rc < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
        // A pidfd turns readable when its process exits, so the status is ready to collect.
        if (rc > 0) return tryWait();
        if (rc == 0) return std::nullopt;
    }
}

bool ChildProcess::signal(int sig) noexcept {
    if (pid_ <= 0 || status_) return false;
    return ::pidfd_send_signal(pidfd_, sig, nullptr, 0) == 0;
}

// Unlike signal, this still works after the program is reaped, since descendants may keep the
// group alive. Signal 0 delivers nothing and only asks whether a member is left to signal.
bool ChildProcess::signalGroup(int sig) noexcept {
    if (pid_ <= 0) return false;
    return ::kill(-pid_, sig) == 0;
}

ExitStatus ChildProcess::terminate(std::chrono::milliseconds grace) {
    if (status_) return *status_;
    // One deadline covers both phases: with a grace of 200 ms and a program gone after 50, its
    // descendants have 150 left.
    auto killAt = Clock::now() + grace;
    signalGroup(SIGTERM);
    if (!waitFor(grace)) {
        signalGroup(SIGKILL);
        return wait();
    }
    // The child is gone; what remains of its group gets the rest of the grace before it is killed.
    while (signalGroup(0)) {
        auto now = Clock::now();
        if (now >= killAt) {
            signalGroup(SIGKILL);
            break;
        }
        // Capped by the time left: 10 ms before the deadline the pause is 10, not the full 25.
        auto pause = std::chrono::ceil<std::chrono::milliseconds>(std::min<Clock::duration>(killAt - now, processGroupCheckInterval));
        ::poll(nullptr, 0, static_cast<int>(pause.count()));
    }
    return *status_;
}

}  // namespace vexo::base
