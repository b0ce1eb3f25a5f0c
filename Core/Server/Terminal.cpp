// A terminal: its program's life on the pseudo-terminal, its input queue and its client record.

#include "Server/Terminal.h"

#include "CoreFailure.h"
#include "Server/ForegroundProcess.h"
#include "JsonLine.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace vexo::core {

using base::Json;
using base::JsonObject;

namespace {

// Runs one program on a pseudo-terminal and keeps its client record in step. Output goes from the
// master through readOutput into the screen; the screen's replies share one input queue with the
// bytes from queueInput and pressKeys, which writeInput drains. A run ends with two events in
// either order, the terminal side closing (readOutput) and the program's exit (reap), and the
// second of them closes the master. launch clears the traces of both, so the same object can run
// its command again. The take functions compare against what was last reported and return only
// differences.
constexpr std::size_t terminalReadChunk = 64 * 1024;

}  // namespace

std::string_view toString(TerminalState state) {
    switch (state) {
    case TerminalState::live: return "live";
    case TerminalState::finished: return "finished";
    case TerminalState::lost: return "lost";
    }
    return "live";
}

Json checkStatus(const Json& status) {
    if (const std::string* text = status.asString()) {
        if (text->empty()) throw CoreFailure("bad-request", "the status is empty");
        return status;
    }
    if (!status.asObject()) throw CoreFailure("bad-request", "the status must be a string or an object");
    const Json* state = status.find("state");
    if (!state || !state->asString() || state->asString()->empty()) {
        throw CoreFailure("bad-request", "the status needs a non-empty string \"state\"");
    }
    // The object is rebuilt from known keys, not copied: {"state": "busy", "kind": null, "x": 1}
    // becomes {"state": "busy"}. A null counts as absent, while a number under "kind" throws.
    Json checked = Json::object({{"state", *state}});
    for (const char* key : {"kind", "msg", "app"}) {
        const Json* value = status.find(key);
        if (!value || value->isNull()) continue;
        if (!value->asString()) throw CoreFailure("bad-request", std::string("the status \"") + key + "\" must be a string");
        checked.asObject()->push_back({key, *value});
    }
    return checked;
}

Terminal::Terminal(std::string address, TerminalOptions options, std::int64_t createdMs)
    : address_(std::move(address)),
      options_(std::move(options)),
      createdMs_(createdMs),
      screen_(options_.rows, options_.cols),
      directory_(options_.cwd) {
    // A status given at the start dates from the creation; without one the time stamp stays empty
    // until setStatus.
    if (options_.status) statusMs_ = createdMs;
}

Terminal::~Terminal() = default;

void Terminal::launch(const std::vector<std::string>& baseEnvironment) {
    std::map<std::string, std::string> variables;
    for (const std::string& entry : baseEnvironment) {
        std::size_t equals = entry.find('=');
        // The split is at the first '=', so "A=b=c" gives A the value "b=c". Entries without '='
        // or starting with one are dropped.
        if (equals != std::string::npos && equals > 0) variables[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    // The screen is an xterm-like emulator, whatever terminal started the server.
    variables["TERM"] = "xterm-256color";
    // Applied last, so the terminal's own variables win over the server's and over TERM.
    for (const auto& [name, value] : options_.environment) variables[name] = value;

    PtySpawn spawn{options_.argv, options_.cwd, {}, screen_.rows(), screen_.cols()};
    for (const auto& [name, value] : variables) spawn.environment.push_back(name + "=" + value);
    // Nothing in the object has changed up to here, so a spawn that throws leaves the previous
    // run's state as it was.
    PtyChild child = spawnOnPty(spawn);

    master_ = std::move(child.master);
    pid_ = child.pid;
    // Its own program leads the foreground until it starts a job of its own there.
    foregroundGroup_ = pid_;
    pidfd_ = std::move(child.pidfd);
    state_ = TerminalState::live;
    // Input still waiting from an earlier run must not reach the new program.
    input_.clear();
    hungUp_ = false;
    hungUpAt_.reset();
    exitStatus_.reset();
}

Json Terminal::record() const {
    JsonObject record;
    record.push_back({"address", address_});
    record.push_back({"name", options_.name});
    record.push_back({"state", std::string(toString(state_))});
    Json labels = Json::object();
    for (const auto& [key, value] : options_.labels) labels.asObject()->push_back({key, value});
    record.push_back({"labels", std::move(labels)});
    if (options_.agent) record.push_back({"agent", *options_.agent});
    record.push_back({"argv", stringArray(options_.argv)});
    if (options_.status) record.push_back({"status", *options_.status});
    if (auto process = foreground()) record.push_back({"foreground", std::move(*process)});
    if (statusMs_) record.push_back({"status_ms", *statusMs_});
    record.push_back({"created_ms", createdMs_});
    if (options_.title) record.push_back({"title", *options_.title});
    record.push_back({"cwd", options_.cwd});
    // The pid is shown only until reap drops the pidfd; after that the system may give the number
    // to another process.
    if (pidfd_) record.push_back({"pid", pid_});
    if (exitStatus_) record.push_back({"exit", *exitStatus_});
    return Json(std::move(record));
}

std::optional<Json> Terminal::foreground() const {
    // The master alone does not prove a running program: after reap it stays open until the
    // terminal side closes.
    if (!master_ || state_ != TerminalState::live) return std::nullopt;
    std::optional<ForegroundProcess> found = foregroundProcess(master_.get());
    if (!found) return std::nullopt;
    // A command line reads empty while a program is between exec and its start: this terminal's
    // own program then has the command it was started with.
    std::vector<std::string> argv = !found->argv.empty() ? found->argv
                                    : found->pid == pid_ ? options_.argv
                                                         : std::vector<std::string>{found->name};
    Json process = Json::object({{"argv", stringArray(argv)}});
    if (found->cwd) process.asObject()->push_back({"cwd", *found->cwd});
    process.asObject()->push_back({"pid", found->pid});
    return process;
}

bool Terminal::readOutput(std::string& chunk) {
    chunk.resize(terminalReadChunk);
    ssize_t count = ::read(master_.get(), chunk.data(), chunk.size());
    if (count > 0) {
        chunk.resize(static_cast<std::size_t>(count));
        screen_.feed(chunk);
        // Replies are only queued here; wantsWrite then tells the server to wait until they can be
        // written.
        input_ += screen_.takeReplies();
        return true;
    }
    chunk.clear();
    // Nothing to read yet, or a signal interrupted the read: the terminal is still open, so the
    // caller gets true with an empty chunk.
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    // EIO: every holder of the terminal side has closed it.
    hungUp_ = true;
    input_.clear();
    hungUpAt_ = steadyNow();
    // With the program already reaped nothing needs the master; otherwise reap closes it.
    if (!pidfd_) master_.reset();
    return false;
}

void Terminal::writeInput() {
    while (outputFd() >= 0 && !input_.empty()) {
        ssize_t count = ::write(master_.get(), input_.data(), input_.size());
        if (count > 0) {
            // A write may take only part of the queue; the loop offers the rest until the terminal
            // takes no more, and what remains stays queued.
            input_.erase(0, static_cast<std::size_t>(count));
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            if (count < 0 && errno != EAGAIN) input_.clear();  // the terminal side is gone
            return;
        }
    }
}

void Terminal::queueInput(std::string_view bytes) {
    if (state_ != TerminalState::live || outputFd() < 0) {
        throw CoreFailure("not-live", "terminal \"" + options_.name + "\" is not running");
    }
    // The bytes are taken whole or not at all: with 1048570 of the 1048576 allowed bytes waiting,
    // 6 more fit and 7 are refused.
    if (input_.size() + bytes.size() > kMaxPendingInput) {
        throw CoreFailure("input-full", "terminal \"" + options_.name + "\" is not reading its input");
    }
    input_.append(bytes);
    writeInput();
}

void Terminal::pressKeys(const std::vector<Key>& keys) {
    // Checked before the screen is touched, so that keys refused here leave no bytes behind in it.
    if (state_ != TerminalState::live || outputFd() < 0) {
        throw CoreFailure("not-live", "terminal \"" + options_.name + "\" is not running");
    }
    // Replies already waiting in the screen are taken first, so they keep their place ahead of the
    // key bytes.
    std::string pending = screen_.takeReplies();
    for (const Key& key : keys) screen_.pressKey(key);
    queueInput(pending + screen_.takeReplies());
}

void Terminal::resize(int rows, int cols) {
    screen_.resize(rows, cols);
    options_.rows = rows;
    options_.cols = cols;
    // Without a master the new size is still kept, and launch starts the next program with the
    // screen's size.
    if (master_) setPtySize(master_.get(), rows, cols);
}

void Terminal::reap() {
    siginfo_t info{};
    // With WNOHANG, waitid also returns 0 when the program has not ended; the zeroed si_pid tells
    // that case apart.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG) != 0 || info.si_pid == 0) return;
    // exit(3) gives 3; an end by SIGKILL, signal 9, gives 137.
    exitStatus_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    pidfd_.reset();
    // While the terminal side is open, output may still be unread, so the master is left for
    // readOutput to close.
    if (hungUp_) master_.reset();
    state_ = TerminalState::finished;
}

std::optional<std::string> Terminal::takeTitleChange() {
    std::optional<std::string> title = screen_.takeTitle();
    if (!title || title == options_.title) return std::nullopt;
    options_.title = title;
    return title;
}

std::vector<std::string> Terminal::takeDirectoryChanges(bool titleChanged) {
    std::vector<std::string> reported = screen_.takeDirectories();
    // Shells that do not report their folder usually retitle on a change of folder.
    if (reported.empty() && titleChanged && master_ && state_ == TerminalState::live)
        if (std::optional<ForegroundProcess> found = foregroundProcess(master_.get()); found && found->cwd)
            reported.push_back(*found->cwd);
    std::vector<std::string> changes;
    for (std::string& folder : reported) {
        // Each folder is compared with the one before it, not with the whole list: from "/a", the
        // reports "/a", "/b", "/b", "/a" yield "/b", "/a".
        if (folder.empty() || folder == directory_) continue;
        directory_ = folder;
        changes.push_back(std::move(folder));
    }
    return changes;
}

std::optional<Json> Terminal::takeForegroundChange() {
    if (!master_ || state_ != TerminalState::live) return std::nullopt;
    // One system call on every read of output; /proc is read only when the group changed, and for a
    // moment after: a job starts as a copy of its shell and becomes its program when it executes it.
    pid_t group = ::tcgetpgrp(master_.get());
    if (group <= 0) return std::nullopt;
    const SteadyTime now = std::chrono::steady_clock::now();
    // The terminal's own program is not read again while it stays in front. A job is, for one
    // second after its group appeared, so a first report under the shell's command can be followed
    // by one under the job's own.
    if (group == foregroundGroup_ && (group == pid_ || now >= foregroundSettles_)) return std::nullopt;
    if (group != foregroundGroup_) {
        foregroundGroup_ = group;
        foregroundSettles_ = now + std::chrono::seconds(1);
        // Forgetting the command makes the new group count as a change even when it runs the same
        // command as the last one.
        foregroundCommand_.reset();
    }
    std::optional<Json> process = foreground();
    if (!process) return std::nullopt;
    const Json* argv = process->find("argv");
    // Only the first argument is compared, so a change in the later ones is not reported.
    std::string command = argv && argv->asArray() && !argv->asArray()->empty() && argv->asArray()->front().asString()
                              ? *argv->asArray()->front().asString()
                              : std::string();
    if (command == foregroundCommand_) return std::nullopt;
    foregroundCommand_ = std::move(command);
    // Whether it is the terminal's own program (the shell) that came back.
    return Json::object({{"foreground", std::move(*process)}, {"own", group == pid_}});
}

void Terminal::setStatus(Json status, std::int64_t atMs) {
    options_.status = std::move(status);
    statusMs_ = atMs;
}

std::optional<EndingProgram> Terminal::hangUp() {
    // Signals are sent only before the program is reaped, while its pid cannot have passed to
    // another process.
    if (pidfd_) {
        // The program leads its own session; the foreground group may be another job of it.
        pid_t foreground = master_ ? ::tcgetpgrp(master_.get()) : -1;
        for (pid_t group : {pid_, foreground}) {
            // A negated group addresses all its processes, but 0 would mean the server's own group
            // and -1 would turn into process 1. SIGCONT follows SIGHUP so that a stopped job wakes
            // to receive it.
            if (group <= 0) continue;
            ::kill(-group, SIGHUP);
            ::kill(-group, SIGCONT);
        }
    }
    master_.reset();
    input_.clear();
    if (!pidfd_) return std::nullopt;
    state_ = TerminalState::finished;
    // The pidfd goes to the caller with the pid, and with it the duty to reap.
    return EndingProgram{pid_, std::move(pidfd_)};
}

}  // namespace vexo::core
