// Looking up an agent program on the PATH, in the common install folders, then in the login shell.

#include "Kit/AgentBinary.h"

#include "Kit/Process.h"

#include "Base/ProgramSearch.h"
#include "Base/UniqueFd.h"
#include "Base/UserFolders.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace vexo {

// Wakes a shell step that waits on the shell's output when the finder goes away.
struct AgentBinary::Cancel {
    base::UniqueFd event{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    void fire() const {
        // Nobody reads the event, so it stays readable once fired: a fire that comes before the
        // worker reaches poll still ends the wait.
        if (event) (void)::eventfd_write(event.get(), 1);
    }
};

namespace {

// Returns a view into the caller's text, which must outlive it. A carriage return is trimmed only
// at the end, where a CRLF line leaves one.
std::string_view trimSpacesAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace

AgentBinary::AgentBinary(std::string name, Options options)
    : name_(std::move(name)), options_(std::move(options)), cancel_(std::make_shared<Cancel>()) {}

AgentBinary::~AgentBinary() {
    // Fire before joining: otherwise the join could last until the shell's deadline. The join
    // itself must come before the members go, as the worker uses them.
    cancel_->fire();
    if (worker_.joinable()) worker_.join();
}

void AgentBinary::find() {
    std::lock_guard hold(lock_);
    // One search per object: a running worker or a finished lookup makes further calls do nothing,
    // also when the program was not found.
    if (worker_.joinable() || looked_) return;
    worker_ = std::thread([this] {
        // The search runs without the lock, so path() and missing() don't block while a slow shell
        // starts.
        std::optional<std::string> result = locate();
        std::lock_guard done(lock_);
        found_ = std::move(result);
        looked_ = true;
    });
}

std::optional<std::string> AgentBinary::path() const {
    std::lock_guard hold(lock_);
    // Empty both while the search runs and when it failed; missing() tells the two apart.
    return found_;
}

bool AgentBinary::missing() const {
    std::lock_guard hold(lock_);
    return looked_ && !found_;
}

void AgentBinary::waitForTesting() {
    // Joins without taking the lock, because the worker needs it to store its result.
    if (worker_.joinable()) worker_.join();
}

std::optional<std::string> AgentBinary::locate() const {
    std::string searchPath;
    if (options_.searchPath) searchPath = *options_.searchPath;
    else if (const char* path = std::getenv("PATH")) searchPath = path;
    std::string home = options_.home ? *options_.home : base::homeFolder().string();
    // The install folders go after the PATH entries. With PATH "/usr/bin" and home "/home/u" the
    // list starts "/usr/bin:/home/u/.local/bin".
    searchPath += ":" + home + "/.local/bin:/opt/homebrew/bin:/usr/local/bin";
    if (std::optional<std::filesystem::path> found = base::findProgram(name_, searchPath)) return found->string();
    return shellLookup();
}

std::optional<std::string> AgentBinary::shellLookup() const {
    using Clock = std::chrono::steady_clock;
    StartedProcess started;
    try {
        // A login, interactive shell reads the user's start-up files, which may extend the PATH
        // beyond what this process inherited.
        started = startProcess({.executable = options_.shell ? *options_.shell : loginShell(),
                                .arguments = {"-lic", "command -v " + name_}},
                               {.output = base::Stdio::pipe()});
    } catch (const base::SpawnError&) {
        return std::nullopt;
    }
    base::UniqueFd output(started.output);
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options_.shellWait));

    // Read to the end, but never past the deadline: an interactive shell may hang on its start-up
    // files, or leave a background child holding the pipe.
    std::string text;
    bool ended = false;
    while (!ended) {
        // Worked out anew each round, so that interrupted calls or a trickle of output can't
        // stretch the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd fds[2] = {{output.get(), POLLIN, 0}, {cancel_->event.get(), POLLIN, 0}};
        int ready = ::poll(fds, 2, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        // Stops on a timeout, a poll error or the finder's end. ended stays false, so output read
        // so far is discarded below.
        if (ready <= 0 || fds[1].revents) break;
        char buffer[4096];
        ssize_t n = ::read(output.get(), buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) ended = true;
        else text.append(buffer, static_cast<std::size_t>(n));
    }
    // The end of the output does not mean the shell has exited, so it gets what is left of the
    // same time, never less than zero.
    double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    if (!ended || !started.exit->wait(std::max(left, 0.0))) {
        ::kill(-started.exit->pid(), SIGKILL);  // the shell's whole group, its start-up jobs too
        // Reaps the killed shell, which would otherwise stay as a zombie.
        started.exit->wait();
        return std::nullopt;
    }

    // Start-up files may print first, so the last line that isn't blank counts:
    // "Welcome\n/opt/bin/tool\n\n" gives "/opt/bin/tool".
    std::string_view last;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!trimSpacesAndTabs(line).empty()) last = line;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    last = trimSpacesAndTabs(last);
    // For an alias or a builtin, "command -v" prints something other than an absolute path, which
    // is no program to start.
    if (!last.starts_with('/') || !base::isExecutableFile(std::filesystem::path(last))) return std::nullopt;
    return std::string(last);
}

}  // namespace vexo
