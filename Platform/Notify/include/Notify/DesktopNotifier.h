#pragma once

// The desktop side of user notifications: shows a title and a body through the desktop's
// notification service by running `notify-send`, when the machine has it. Where it is missing the
// desktop shows nothing; the host's own inbox records every notification either way.
//
// `post` never blocks: notifications wait in a short queue and a thread of the notifier's own runs
// them one at a time with a time-out. The program is found on the PATH the notifier was made with
// (absolute folders only) and run with an argument vector, never a shell; a title or body that
// starts with "-" stays text. Failures of the program are not reported: a desktop notification is
// best effort. One notifier per host, used from any thread; destroying it ends a run under way and
// drops what is still queued.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vexo::base {
class ProcessCancel;
}

namespace vexo::notify {

struct DesktopNotifierOptions {
    // The name the desktop shows as the sender.
    std::string appName = "VEXO";
    // Searched for `notify-send`; absent: this process's $PATH when the notifier is made.
    std::optional<std::string> searchPath;
    // How long one run may take before it is ended.
    std::chrono::milliseconds timeout{5000};
    // The most notifications waiting; beyond it the oldest waiting one is dropped.
    std::size_t queueLimit = 16;
};

class DesktopNotifier {
public:
    explicit DesktopNotifier(DesktopNotifierOptions options = {});
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    void post(std::string title, std::string body);

    // Blocks until every notification posted so far has been run (or dropped).
    void waitUntilIdleForTesting();

private:
    struct Pending {
        std::string title;
        std::string body;
    };

    void work();
    void show(const Pending& notification);

    DesktopNotifierOptions options_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Pending> queue_;
    bool running_ = false;  // a notification is being shown
    bool stopping_ = false;
    std::shared_ptr<base::ProcessCancel> cancel_;
    std::thread worker_;
};

}  // namespace vexo::notify
