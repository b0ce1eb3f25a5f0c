// Folder watches: keeping inotify watches on a folder tree, gathering events over the latency
// and delivering the changed paths on the main loop.

#include "Runtime/FolderWatch.h"

#include "InotifyHub.h"
#include "Runtime/MainLoop.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace vexo::rt {

namespace {

// Turns inotify events for a set of root folders into batches of changed paths. The hub's events
// are posted to the main loop, where handle() keeps the watched folders in step with the disk and
// gathers paths in pending_; schedule() then delivers them at once or sets a timer for it. A root
// that does not exist is awaited through a watch on the closest existing folder above it, its
// waypoint, and settleAwaited() moves that watch along as the way is made. Start comes once, after
// a shared_ptr owns the Core, and stop ends the watch for good.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string join(const std::string& folder, const char* name) {
    return folder == "/" ? folder + name : folder + "/" + name;
}

// The character after the prefix decides: "/a/b/c" is below "/a/b", but "/a/bc" is not, since a
// 'c' stands where the slash should be. "/" ends in its own slash and needs the separate case.
bool isBelowOrSame(const std::string& path, const std::string& folder) {
    if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    return path.size() == folder.size() || path[folder.size()] == '/' || folder == "/";
}

bool isFolder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "/a/b" gives "/a", "/a" gives "/", and "/" gives itself, so a caller climbing upwards must stop
// there on its own. A name without a slash gives an empty string.
std::string parentOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The closest folder above `path` that exists; empty when none does (a relative path).
std::string nearestExistingAbove(const std::string& path) {
    for (std::string folder = parentOf(path); !folder.empty(); folder = folder == "/" ? std::string() : parentOf(folder))
        if (isFolder(folder)) return folder;
    return {};
}

}  // namespace

class FolderWatch::Core : public std::enable_shared_from_this<Core> {
public:
    Core(MainLoop& loop, std::vector<std::string> roots, Options options, Callback callback)
        : roots(std::move(roots)),
          loop_(&loop),
          loopID_(loop.id()),
          options_(options),
          callback_(std::move(callback)) {
        // The parameter of the same name has been moved from, hence this->. Roots are compared as
        // text with event paths and map keys, so "/a/" has to become "/a" first.
        for (auto& root : this->roots) root = withoutTrailingSlashes(root);
    }

    void start() {
        auto& hub = detail::InotifyHub::instance();
        if (roots.empty() || !hub.available()) return;
        // The hub's callback touches nothing of the Core and only posts to the loop, so the maps
        // below need no lock. The weak pointer lets a batch that arrives after the Core is gone
        // fall away.
        subscriber_ = hub.subscribe(
            [weak = weak_from_this(), poster = loop_->poster()](
                std::vector<detail::InotifyHub::Event> events) {
                poster.post([weak, events = std::move(events)] {
                    if (auto self = weak.lock()) self->handle(events);
                });
            });
        // All roots go in with one call, so they are queued ahead of any sub-folder: with two
        // roots and a limit of three, both roots and one sub-folder are watched. What is there at
        // the start is not reported as a change.
        addTrees(roots, true, false);
        for (const auto& root : roots)
            if (!folders_.contains(root)) awaited_.insert(root);
        settleAwaited(false);
        if (folders_.empty() && waypoints_.empty()) {
            hub.unsubscribe(subscriber_);
            return;
        }
        hub.attach(*loop_);
        running = true;
    }

    void stop() {
        // A second stop, or one after a start that gave up, does nothing, so detach is called only
        // where attach was. Clearing the flag also makes handle() ignore batches that were already
        // posted.
        if (!running) return;
        running = false;
        if (timer_) std::exchange(timer_, nullptr)();
        pending_.clear();
        folders_.clear();
        waypoints_.clear();
        awaited_.clear();
        auto& hub = detail::InotifyHub::instance();
        hub.unsubscribe(subscriber_);
        hub.detach(loopID_);
    }

    std::vector<std::string> roots;
    bool running = false;

private:
    using Event = detail::InotifyHub::Event;

    void handle(const std::vector<Event>& events) {
        if (!running) return;
        bool onTheWay = false;
        for (const Event& event : events) {
            if (event.mask & IN_Q_OVERFLOW) {
                rescan_ = true;
                onTheWay = true;
                // Nothing tells which events were lost, so each root counts as changed, and
                // folders made meanwhile get their watches now.
                for (const auto& root : roots) {
                    pending_.insert(root);
                    if (!awaited_.contains(root)) resync(root, true);
                }
                continue;
            }
            if (event.mask & IN_IGNORED) {
                auto it = folders_.find(event.path);
                // The kernel sends IN_IGNORED when a watch has ended. The path may have been
                // watched anew by then: if it is now held under descriptor 9, a late event for
                // descriptor 4 must not erase it.
                if (it != folders_.end() && it->second == event.wd) {
                    folders_.erase(it);
                    // A root that went is waited for again.
                    if (std::ranges::find(roots, event.path) != roots.end()) {
                        awaited_.insert(event.path);
                        onTheWay = true;
                    }
                }
                auto way = waypoints_.find(event.path);
                if (way != waypoints_.end() && way->second == event.wd) {
                    waypoints_.erase(way);
                    onTheWay = true;
                }
                continue;
            }
            // A change in a folder on the way to an awaited root tells only that it may be there now.
            if (waypoints_.contains(parentOf(event.path)) || waypoints_.contains(event.path)) {
                onTheWay = true;
                // With "/a/b/c" awaited and "/a" as its waypoint, the making of "/a/b" is no
                // change inside a root, so it is not reported. A waypoint that is also a watched
                // folder reports as usual.
                if (!folders_.contains(parentOf(event.path)) && !folders_.contains(event.path)) continue;
            }
            pending_.insert(event.path);
            if (options_.recursive && (event.mask & IN_ISDIR)) {
                // Files may have been put into a new folder before its watch was added, so what
                // the listing finds is reported. A watch follows the inode, so after a move out
                // its events would still come under the old path; hence the tree is dropped.
                if (event.mask & (IN_CREATE | IN_MOVED_TO))
                    addTree(event.path, false, true);
                else if (event.mask & IN_MOVED_FROM)
                    removeTree(event.path);
            }
        }
        // Runs after the whole batch and before schedule(), so roots that have just appeared go
        // out with the same delivery.
        if (onTheWay) settleAwaited(true);
        schedule();
    }

    // Watches each awaited root that exists now (reporting it and what it holds) and, for the
    // others, the closest folder above that exists, for the next step of the way to be made. The
    // folder is watched before it is looked at again, so a step made in between is not missed.
    void settleAwaited(bool report) {
        // Say "/a/b/c" is awaited and only "/a" exists. The first pass watches "/a" and asks for
        // another; if "/a/b" was made meanwhile, the second pass watches that and lets "/a" go;
        // the third adds nothing and ends the loop. A watch that fails does not ask for another
        // pass, so the loop cannot spin on it.
        for (bool again = true; again;) {
            again = false;
            std::set<std::string> wanted;
            for (auto it = awaited_.begin(); it != awaited_.end();) {
                if (isFolder(*it)) {
                    addTree(*it, true, report);
                    if (report) pending_.insert(*it);
                    // A root that exists but got no watch, for example at the folder limit, stays
                    // awaited and is tried again on the next change on the way.
                    if (folders_.contains(*it)) {
                        it = awaited_.erase(it);
                        continue;
                    }
                }
                if (std::string above = nearestExistingAbove(*it); !above.empty()) wanted.insert(above);
                ++it;
            }
            auto& hub = detail::InotifyHub::instance();
            for (auto it = waypoints_.begin(); it != waypoints_.end();) {
                if (wanted.contains(it->first)) {
                    ++it;
                    continue;
                }
                // A folder can be in both maps, as a waypoint and as part of a watched tree. The
                // hub's watch goes only when the other map does not need it; removeTree() checks
                // the same from its side.
                if (!folders_.contains(it->first)) hub.removeFolder(subscriber_, it->second, it->first);
                it = waypoints_.erase(it);
            }
            for (const std::string& folder : wanted) {
                if (waypoints_.contains(folder)) continue;
                int wd = hub.addFolder(subscriber_, folder, true);
                if (wd < 0) continue;
                waypoints_.emplace(folder, wd);
                again = true;  // look again now that it is watched
            }
        }
    }

    void addTree(const std::string& folder, bool isRoot, bool report) { addTrees({folder}, isRoot, report); }

    // Watches each folder, then lists it (so nothing made in between is missed), and goes on into
    // its sub-folders when recursive: breadth first, so the folder limit leaves out the deepest.
    // With `report`, what the listings find counts as changed.
    void addTrees(const std::vector<std::string>& tops, bool areRoots, bool report) {
        std::deque<std::pair<std::string, bool>> queue;
        for (const std::string& top : tops) queue.emplace_back(top, areRoots);
        while (!queue.empty()) {
            auto [folder, isRoot] = std::move(queue.front());
            queue.pop_front();
            // The same folder can turn up from a listing, from its create event and from roots
            // that lie within each other; it is watched once. Skipped names do not apply to a
            // root, which was asked for by its path.
            if (folders_.contains(folder) || (!isRoot && isSkipped(folder))) continue;
            // Returning drops the rest of the queue as well. The limit counts watched folders but
            // not waypoints, and the callback hears of it at most once in the life of the watch.
            if (folders_.size() >= options_.folderLimit) {
                if (!toldFolderLimit_ && options_.onFolderLimit) {
                    toldFolderLimit_ = true;
                    options_.onFolderLimit();
                }
                return;
            }
            int wd = detail::InotifyHub::instance().addFolder(subscriber_, folder, isRoot);
            if (wd < 0) continue;
            folders_.emplace(folder, wd);
            if (!options_.recursive) continue;
            forEachEntry(folder, [&](const std::string& child, bool isFolder) {
                if (report) pending_.insert(child);
                if (isFolder) queue.emplace_back(child, false);
            });
        }
    }

    bool isSkipped(const std::string& folder) const {
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is the
        // name.
        const std::string_view name = std::string_view(folder).substr(folder.rfind('/') + 1);
        return std::ranges::find(options_.skippedNames, name) != options_.skippedNames.end();
    }

    // After lost events: watch every folder that is not watched yet.
    void resync(const std::string& folder, bool isRoot) {
        // A missed folder can lie at any depth, so the search also goes down through folders that
        // are watched; from the first unwatched one, addTree() covers all below it. Paths are not
        // reported one by one, since the root is already pending.
        if (!folders_.contains(folder)) {
            addTree(folder, isRoot, false);
            return;
        }
        if (!options_.recursive) return;
        forEachEntry(folder, [&](const std::string& child, bool isFolder) {
            if (isFolder) resync(child, false);
        });
    }

    void removeTree(const std::string& folder) {
        auto& hub = detail::InotifyHub::instance();
        // The whole map is searched because sorting does not keep a tree together: "/a/b-c" comes
        // between "/a/b" and "/a/b/d".
        for (auto it = folders_.begin(); it != folders_.end();) {
            if (isBelowOrSame(it->first, folder)) {
                if (!waypoints_.contains(it->first)) hub.removeFolder(subscriber_, it->second, it->first);
                it = folders_.erase(it);
            } else {
                ++it;
            }
        }
    }

    template <class Visit>
    static void forEachEntry(const std::string& folder, Visit&& visit) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return;
        while (dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            std::string child = join(folder, name);
            // A symbolic link has a type of its own here, and lstat below does not follow it
            // either, so the descent stays out of linked folders and cannot run in circles. Some
            // file systems leave the type unknown, which costs the extra lstat.
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info;
                isFolder = ::lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            }
            visit(child, isFolder);
        }
        ::closedir(dir);
    }

    void schedule() {
        // While a timer is set, new paths just join pending_ and leave with it; the timer is not
        // pushed back, so steady changes cannot hold off delivery.
        if ((pending_.empty() && !rescan_) || timer_) return;
        auto latency = options_.latency;
        auto now = loop_->clock().monotonicNow();
        bool quiet = !lastDelivery_ || now - *lastDelivery_ >= latency;
        if (latency <= Clock::Duration::zero() || (options_.deliverFirstAtOnce && quiet)) {
            deliver();
            return;
        }
        // With deliverFirstAtOnce, a latency of 500 ms and a delivery at 10.0 s, a change at 10.2
        // s waits 300 ms, while one at 10.6 s goes out at once. lastDelivery_ is set whenever that
        // branch is taken, because without one the watch counts as quiet. Otherwise the wait is
        // the full latency from the first change.
        auto delay = options_.deliverFirstAtOnce ? *lastDelivery_ + latency - now : latency;
        timer_ = loop_->after(delay, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                // Cleared first, since schedule() sets no new timer while this one is held.
                self->timer_ = nullptr;
                self->deliver();
            }
        });
    }

    void deliver() {
        if (!running || (pending_.empty() && !rescan_)) return;
        // pending_ is a set, so a path that changed many times is listed once, in sorted order.
        Changes changes{{pending_.begin(), pending_.end()}, rescan_};
        pending_.clear();
        rescan_ = false;
        lastDelivery_ = loop_->clock().monotonicNow();
        // The callback may destroy the FolderWatch, so this reference keeps the Core and callback_
        // alive until it returns.
        auto keepAlive = shared_from_this();
        callback_(changes);
    }

    MainLoop* loop_;  // used only from the loop's own callbacks and while starting
    // Lets stop() detach from the hub without reaching through loop_.
    std::uint64_t loopID_;
    Options options_;
    Callback callback_;
    std::uint64_t subscriber_ = 0;
    std::map<std::string, int> folders_;  // watched folder -> watch descriptor
    std::set<std::string> awaited_;        // roots that do not exist (yet)
    std::map<std::string, int> waypoints_;  // the closest existing folder above one -> its watch descriptor
    std::set<std::string> pending_;
    bool rescan_ = false;
    bool toldFolderLimit_ = false;
    Off timer_;
    std::optional<Clock::MonotonicTime> lastDelivery_;
};

FolderWatch::FolderWatch(MainLoop& loop, std::vector<std::string> folders, Options options,
                         Callback callback)
    : core_(std::make_shared<Core>(loop, std::move(folders), options, std::move(callback))) {
    core_->start();
}

// Core has no destructor that unsubscribes, so letting go of the pointer alone would leave its
// subscription and the loop's attachment behind.
FolderWatch::~FolderWatch() { stop(); }

FolderWatch::FolderWatch(FolderWatch&& other) noexcept = default;

FolderWatch& FolderWatch::operator=(FolderWatch&& other) noexcept {
    // Without this check, assigning a watch to itself would stop it.
    if (this != &other) {
        stop();
        core_ = std::move(other.core_);
    }
    return *this;
}

void FolderWatch::stop() {
    if (core_) core_->stop();
}

bool FolderWatch::isRunning() const { return core_ && core_->running; }

const std::vector<std::string>& FolderWatch::folders() const {
    // A moved-from watch has no core; the static list gives the returned reference something
    // lasting to refer to.
    static const std::vector<std::string> none;
    return core_ ? core_->roots : none;
}

}  // namespace vexo::rt
