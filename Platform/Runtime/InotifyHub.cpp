// Reading the shared inotify queue and routing its events to the watches that asked for them.

#include "InotifyHub.h"

#include "Runtime/MainLoop.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vexo::rt::detail {

namespace {

// Reads one process-wide inotify descriptor and sorts its events by subscriber. Adding a folder or
// file opens the descriptor on first need and records a use under the watch descriptor the kernel
// returns; attaching a loop makes it call drain when the queue is readable. drain looks up the
// uses behind an event, builds full paths and calls the delivery functions after the mutex is
// released. One mutex guards the maps and the descriptor, and methods ending in Locked expect the
// caller to hold it.
constexpr std::uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB |
                                        IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_DELETE_SELF | IN_MOVE_SELF;

std::string join(const std::string& folder, const char* name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace

InotifyHub& InotifyHub::instance() {
    // Never destroyed, so a watch stopped during exit still finds it; the kernel closes the
    // descriptor with the process.
    static InotifyHub* hub = new InotifyHub;
    return *hub;
}

// A failed open is remembered: opened_ is set before the call, so later callers get -1 without
// another try.
int InotifyHub::openLocked() {
    if (!opened_) {
        opened_ = true;
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
    return fd_;
}

bool InotifyHub::available() {
    std::lock_guard lock(mutex_);
    return openLocked() >= 0;
}

std::uint64_t InotifyHub::subscribe(Deliver deliver) {
    std::lock_guard lock(mutex_);
    std::uint64_t id = nextSubscriber_++;
    subscribers_.emplace(id, std::move(deliver));
    return id;
}

void InotifyHub::unsubscribe(std::uint64_t subscriber) {
    // Declared before the lock so that it is destroyed after the unlock; what the delivery
    // function owns may call the hub as it goes away.
    Deliver dropped;
    std::lock_guard lock(mutex_);
    auto it = subscribers_.find(subscriber);
    if (it != subscribers_.end()) {
        dropped = std::move(it->second);
        subscribers_.erase(it);
    }
    // Collected first, because releaseFolderLocked erases from folders_ and would upset a walk
    // over it.
    std::vector<std::pair<int, std::string>> held;
    for (auto& [wd, uses] : folders_)
        for (auto& use : uses)
            if (use.subscriber == subscriber) held.emplace_back(wd, use.folder);
    for (auto& [wd, folder] : held) releaseFolderLocked(subscriber, wd, folder);
}

int InotifyHub::addFolder(std::uint64_t subscriber, const std::string& folder, bool followLink) {
    std::lock_guard lock(mutex_);
    return addLocked(subscriber, folder, watchedEvents | IN_ONLYDIR | (followLink ? 0 : IN_DONT_FOLLOW));
}

int InotifyHub::addFile(std::uint64_t subscriber, const std::string& file) {
    std::lock_guard lock(mutex_);
    return addLocked(subscriber, file, watchedEvents);
}

int InotifyHub::addLocked(std::uint64_t subscriber, const std::string& path, std::uint32_t mask) {
    int fd = openLocked();
    if (fd < 0) return -1;
    int wd = ::inotify_add_watch(fd, path.c_str(), mask);
    if (wd < 0) return -1;
    // The kernel gives the same descriptor for the same inode, so one wd can stand for several
    // subscribers and paths. If /a links to /b and both are added with links followed, a change to
    // x is reported as /a/x and as /b/x. Adding the same pair again keeps one use, so one removal
    // ends it.
    auto& uses = folders_[wd];
    bool known = std::any_of(uses.begin(), uses.end(), [&](const Use& use) {
        return use.subscriber == subscriber && use.folder == path;
    });
    if (!known) uses.push_back(Use{subscriber, path});
    return wd;
}

void InotifyHub::removeFolder(std::uint64_t subscriber, int wd, const std::string& folder) {
    std::lock_guard lock(mutex_);
    releaseFolderLocked(subscriber, wd, folder);
}

void InotifyHub::releaseFolderLocked(std::uint64_t subscriber, int wd, const std::string& folder) {
    auto it = folders_.find(wd);
    if (it == folders_.end()) return;
    auto& uses = it->second;
    std::erase_if(uses, [&](const Use& use) {
        return use.subscriber == subscriber && use.folder == folder;
    });
    // The kernel's watch is shared, so it goes only with its last use.
    if (uses.empty()) {
        folders_.erase(it);
        ::inotify_rm_watch(fd_, wd);
    }
}

void InotifyHub::attach(MainLoop& loop) {
    std::lock_guard lock(mutex_);
    if (openLocked() < 0) return;
    auto& use = loops_[loop.id()];
    // The first watch on a loop registers the descriptor there; later ones just raise the count,
    // since a loop watches a descriptor once.
    if (use.watches++ == 0) use.off = loop.watchReadable(fd_, [] { instance().drain(); });
}

void InotifyHub::detach(std::uint64_t loopID) {
    Off off;
    {
        std::lock_guard lock(mutex_);
        auto it = loops_.find(loopID);
        if (it == loops_.end()) return;
        if (--it->second.watches > 0) return;
        off = std::move(it->second.off);
        loops_.erase(it);
    }
    if (off) off();
}

void InotifyHub::drain() {
    std::vector<std::pair<Deliver, std::vector<Event>>> deliveries;
    {
        std::lock_guard lock(mutex_);
        if (fd_ < 0) return;
        std::map<std::uint64_t, std::vector<Event>> perSubscriber;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            ssize_t length = ::read(fd_, buffer, sizeof buffer);
            if (length <= 0) break;  // EAGAIN: the queue is empty
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    // Lost events cannot be tied to a watch, so every subscriber is told.
                    for (auto& [id, deliver] : subscribers_)
                        perSubscriber[id].push_back(Event{{}, IN_Q_OVERFLOW, -1});
                    continue;
                }
                auto it = folders_.find(event->wd);
                if (it == folders_.end()) continue;
                for (const Use& use : it->second) {
                    std::string path = event->len ? join(use.folder, event->name) : use.folder;
                    perSubscriber[use.subscriber].push_back(Event{std::move(path), event->mask,
                                                                  event->wd});
                }
                // The kernel has dropped this watch (its folder is gone or it was removed).
                if (event->mask & IN_IGNORED) folders_.erase(it);
            }
        }
        for (auto& [id, events] : perSubscriber) {
            auto subscriber = subscribers_.find(id);
            if (subscriber != subscribers_.end())
                deliveries.emplace_back(subscriber->second, std::move(events));
        }
    }
    // Runs on the thread that called drain, also for subscribers of other loops, and without the
    // mutex, so a delivery may add or remove folders.
    for (auto& [deliver, events] : deliveries) deliver(std::move(events));
}

}  // namespace vexo::rt::detail
