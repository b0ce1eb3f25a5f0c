// The terminal core watch's connection: one thread that starts "connect", reads its lines, applies
// them to the table, and reconnects after an exit or a failed start.

#include "Wire/MXWatch.h"

#include "MXTable.h"

#include "Wire/EngineHome.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace vexo::wire {

namespace {

using Steady = std::chrono::steady_clock;

enum class Command { start, stop };
// "stopped" means no connection is wanted. "retrying" means one is wanted but there is none, with
// retryAt saying when to try next. "running" means the process was started.
enum class Link { stopped, retrying, running };

// Without a time the poll waits without limit. Rounding up keeps it from waking just short of the
// time and spinning: 0.4 ms left becomes 1 ms. A time already past gives 0, and the upper bound
// keeps the value within an int.
int pollTimeout(const std::optional<Steady::time_point>& at) {
    if (!at) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*at - Steady::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, 1 << 30));
}

}  // namespace

// Callers and the watch's thread share this state. Commands and the quit flag are guarded by
// commandLock, the callback by changeLock, and the table has its own lock. The public methods just
// queue commands, so the connection itself is handled on one thread.
struct MXWatch::State {
    explicit State(Options options) : options(std::move(options)) {}

    Options options;
    MXTable table;

    std::mutex changeLock;
    std::function<void()> onChange;

    std::mutex commandLock;
    std::deque<Command> commands;
    bool quit = false;
    int wake = -1;  // eventfd: commands are waiting
    std::thread thread;

    // Touched only on the watch's thread.
    Link link = Link::stopped;
    std::optional<base::ChildProcess> child;
    std::string buffer;       // bytes after the last line feed
    bool discarding = false;  // inside a line that was too long: dropped up to its line feed
    std::optional<Steady::time_point> retryAt;

    // Queues a command, or asks the thread to quit when there is none. The queue changes before
    // the eventfd is written, so the woken thread finds the change. A full counter refuses the
    // write, but it is readable then, so the poll returns anyway.
    void post(std::optional<Command> command) {
        {
            std::lock_guard guard(commandLock);
            if (command) commands.push_back(*command);
            else quit = true;
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake, &one, sizeof one);
    }

    void log(std::string_view name, JSON::Object fields) {
        if (options.log) options.log(name, std::move(fields));
    }

    void run() {
        // Linux refuses thread names longer than 15 bytes, so the label is cut.
        pthread_setname_np(pthread_self(), options.label.substr(0, 15).c_str());
        // A write to a connection that has just died must fail with EPIPE, not end the process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

        while (true) {
            std::uint64_t count = 0;
            // The counter is emptied before the commands are taken. A command posted in between
            // makes it readable again, whereas the reverse order could swallow that wake-up and
            // leave the command waiting.
            [[maybe_unused]] auto read = ::read(wake, &count, sizeof count);
            std::deque<Command> pending;
            {
                std::lock_guard guard(commandLock);
                // Quitting comes before the queued commands, which are then not carried out.
                if (quit) break;
                pending.swap(commands);
            }
            for (Command command : pending) command == Command::start ? start() : stop();
            if (link == Link::retrying && retryAt && Steady::now() >= *retryAt) {
                retryAt.reset();
                connect();
            }

            // poll() ignores entries with a negative descriptor, so the last two stay idle while
            // there is no child.
            pollfd fds[3] = {{wake, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
            if (child) {
                fds[1].fd = child->fd(base::StdStream::output);
                // A pidfd stays readable once its process has ended, so it is left out when the
                // exit status is known; otherwise the poll would return at once every time.
                if (!child->exitStatus()) fds[2].fd = child->pidfd();
            }
            // A timeout and an interrupted call both go back to the top, where a due retry is
            // started.
            if (::poll(fds, 3, pollTimeout(link == Link::retrying ? retryAt : std::nullopt)) <= 0) continue;
            // One read per round lets commands get their turn while the output keeps coming.
            if (fds[1].revents) readOutput(1);
            if (fds[2].revents && child) exited();
        }
        child.reset();
    }

    void start() {
        // A start while connected or waiting to retry does nothing, so it does not shorten the
        // wait either.
        if (link != Link::stopped) return;
        link = Link::retrying;
        connect();
    }

    void stop() {
        if (child) child->terminate(std::chrono::milliseconds(500));
        child.reset();
        link = Link::stopped;
        retryAt.reset();
        // Clearing makes readers wait for the next connection's snapshot. After an exit the table
        // is kept instead, so the last known terminals stay readable during a reconnect.
        table.clear();
    }

    void connect() {
        // What is left of the previous connection's last line must not be joined to the first line
        // of the new one.
        buffer.clear();
        discarding = false;
        child.reset();
        base::ProcessCommand command{options.mx, {"connect"}, std::nullopt,
                                     options.environment
                                         ? CleanEnvironment::forMX(options.session, *options.environment)
                                         : CleanEnvironment::forMX(options.session)};
        try {
            child = base::spawnProcess(command, {.input = base::Stdio::pipe(),
                                                 .output = base::Stdio::pipe(),
                                                 .error = base::Stdio::nullDevice()});
        } catch (const std::exception& error) {
            log("mx.watch.failed", {{"error", error.what()}});
            link = Link::retrying;
            // A failed start does not end the thread; run() calls connect() again once this time
            // has passed.
            retryAt = Steady::now() + options.retryAfterFailure;
            return;
        }
        link = Link::running;
        // The subscription goes out as one line, with the line feed added here.
        std::string line(subscription);
        line += '\n';
        // An empty pipe takes the whole line; a process that has already gone shows up as an exit.
        [[maybe_unused]] auto written = ::write(child->fd(base::StdStream::input), line.data(), line.size());
    }

    // Reads at most `chunks` reads of 64 KiB from the connection's output.
    void readOutput(int chunks) {
        char bytes[65536];
        for (int i = 0; i < chunks && child; ++i) {
            const int fd = child->fd(base::StdStream::output);
            if (fd < 0) return;
            const ssize_t n = ::read(fd, bytes, sizeof bytes);
            if (n > 0) {
                feed(std::string_view(bytes, static_cast<std::size_t>(n)));
            } else if (n < 0 && errno == EINTR) {
                // An interrupted read uses up one of the chunks. With a single chunk the method
                // then returns, and the next poll reports the output again.
                continue;
            } else {
                // End of output or a real error closes this end, but the child is kept until its
                // pidfd reports the exit. With EAGAIN there is just nothing to read yet.
                if (n == 0 || errno != EAGAIN) child->close(base::StdStream::output);
                return;
            }
        }
    }

    void exited() {
        readOutput(64);  // what the process wrote before it ended comes first
        if (!child) return;
        // Without a status yet, the child is kept and the next poll tries again.
        std::optional<base::ExitStatus> status = child->tryWait();
        if (!status) return;
        child.reset();
        // Logs the exit code, else the number of the signal that ended the process, else -1.
        log("mx.watch.ended", {{"status", status->code.value_or(status->signal.value_or(-1))}});
        link = Link::retrying;
        retryAt = Steady::now() + options.reconnectAfterExit;
    }

    // Puts lines together from pieces cut anywhere: "ab" followed by "c", a line feed and "d"
    // handles the line "abc" and keeps "d" in the buffer.
    void feed(std::string_view bytes) {
        while (!bytes.empty()) {
            const std::size_t end = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, end);
            if (!discarding) {
                // The limit does not count the line feed: a line of exactly maxLine bytes passes,
                // one byte more is dropped.
                if (buffer.size() + piece.size() > maxLine) {
                    log("mx.watch.overlong", {{"limit", maxLine}});
                    // Swapping with an empty string gives the memory back, which clear() need not
                    // do.
                    std::string().swap(buffer);
                    discarding = true;
                } else {
                    buffer.append(piece);
                }
            }
            if (end == std::string_view::npos) return;
            // The line feed that ends an overlong line also ends the discarding, so the line after
            // it is handled as usual.
            if (!discarding) handleLine(buffer);
            buffer.clear();
            discarding = false;
            bytes.remove_prefix(end + 1);
        }
    }

    void handleLine(std::string_view line) {
        std::optional<MXMessage> message = MXMessage::decode(line);
        if (!message) return;
        switch (table.apply(*message)) {
            case MXTable::Outcome::changed: {
                std::function<void()> callback;
                {
                    std::lock_guard guard(changeLock);
                    // The callback is copied and then called without the lock, so it may itself
                    // call setOnChange(). It runs on the watch's thread, and the next line waits
                    // until it returns.
                    callback = onChange;
                }
                if (callback) callback();
                break;
            }
            case MXTable::Outcome::missed:
                // Ending the process is how a fresh start is made: exited() then schedules the
                // reconnect, and the new snapshot replaces the table that missed events.
                if (child) child->signal(SIGTERM);
                break;
            case MXTable::Outcome::none:
                break;
        }
    }
};

MXWatch::MXWatch(Options options) : state_(std::make_shared<State>(std::move(options))) {
    // The eventfd must exist before the thread starts, as run() reads it first. It does not block,
    // so that read returns at once when no command is waiting.
    state_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->wake < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    // The thread holds a plain pointer to the state, which the destructor keeps valid by joining
    // before the state is released.
    state_->thread = std::thread([state = state_.get()] { state->run(); });
}

MXWatch::~MXWatch() {
    // The thread must have ended before the eventfd is closed, because it polls that descriptor
    // until then.
    state_->post(std::nullopt);
    state_->thread.join();
    ::close(state_->wake);
}

// Returns at once; the connection is made later on the watch's thread.
void MXWatch::start() { state_->post(Command::start); }

void MXWatch::stop() { state_->post(Command::stop); }

std::vector<MXWatch::Terminal> MXWatch::terminals() const {
    return state_->table.terminals(state_->options.snapshotWait);
}

std::vector<MXWatch::Terminal> MXWatch::live() const {
    std::vector<Terminal> records = terminals();
    // A record without a state is removed too, since an empty optional differs from "live".
    std::erase_if(records, [](const Terminal& record) { return record.state != "live"; });
    return records;
}

// The watch's thread may already have copied the previous callback, so that one can still run once
// after this returns.
void MXWatch::setOnChange(std::function<void()> onChange) {
    std::lock_guard guard(state_->changeLock);
    state_->onChange = std::move(onChange);
}

}  // namespace vexo::wire
