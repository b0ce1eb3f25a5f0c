// Showing notifications on the desktop through notify-send, on a worker thread.

#include "Notify/DesktopNotifier.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "Base/Process.h"
#include "Base/ProgramSearch.h"

namespace vexo::notify {

namespace {

// A notify-send that ignores SIGTERM is killed this long after it.
constexpr std::chrono::milliseconds kKillGrace{500};

std::vector<std::string> notifySendArguments(const std::string& appName, const std::string& title,
                                             const std::string& body) {
    // "--" ends the options, so a title such as "-u critical" is shown rather than obeyed.
    return {"--app-name=" + appName, "--", title, body};
}

}  // namespace

DesktopNotifier::DesktopNotifier(DesktopNotifierOptions options)
    : options_(std::move(options)), cancel_(std::make_shared<base::ProcessCancel>()) {
    if (!options_.searchPath) {
        const char* path = std::getenv("PATH");
        options_.searchPath = path ? path : "";
    }
    if (options_.queueLimit == 0) options_.queueLimit = 1;
    worker_ = std::thread([this] { work(); });
}

DesktopNotifier::~DesktopNotifier() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    cancel_->cancel();
    changed_.notify_all();
    worker_.join();
}

void DesktopNotifier::post(std::string title, std::string body) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        if (queue_.size() >= options_.queueLimit) queue_.pop_front();
        queue_.push_back({std::move(title), std::move(body)});
    }
    changed_.notify_all();
}

void DesktopNotifier::waitUntilIdleForTesting() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || (queue_.empty() && !running_); });
}

void DesktopNotifier::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        Pending next = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        lock.unlock();
        try {
            show(next);
        } catch (const std::exception&) {
            // No pipe or process could be made: this notification is not shown, the next may be.
        }
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

void DesktopNotifier::show(const Pending& notification) {
    std::optional<std::filesystem::path> program = base::findProgram("notify-send", *options_.searchPath);
    if (!program) return;
    base::RunRequest request{
        .command = {.executable = program->string(),
                    .arguments = notifySendArguments(options_.appName, notification.title, notification.body)},
        .timeout = options_.timeout,
        .killGrace = kKillGrace,
        .cancel = cancel_,
    };
    // Whatever the outcome, there is nothing to do about it: the inbox holds the notification.
    base::runProcess(request);
}

}  // namespace vexo::notify
