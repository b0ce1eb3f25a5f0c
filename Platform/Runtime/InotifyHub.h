#pragma once

// The process's one inotify instance (the kernel allows 128 per user), shared by every
// FolderWatch and FileWatch. Each watch subscribes with a delivery function; the hub reads the queue on whichever
// main loop finds it readable and hands each watch the events of its folders, with full paths.
// Safe from any thread.

#include "Runtime/Off.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexo::rt {

class MainLoop;

namespace detail {

class InotifyHub {
public:
    struct Event {
        std::string path;    // the changed item; the folder itself for events about a folder
        std::uint32_t mask;  // inotify bits; IN_Q_OVERFLOW with an empty path for a lost queue
        int wd;
    };
    using Deliver = std::function<void(std::vector<Event>)>;

    static InotifyHub& instance();

    // Whether inotify is available at all.
    bool available();

    std::uint64_t subscribe(Deliver deliver);
    // Removes the subscriber and every folder it watched.
    void unsubscribe(std::uint64_t subscriber);
    // Watches `folder` for `subscriber`; gives the watch descriptor, or -1 when it cannot.
    int addFolder(std::uint64_t subscriber, const std::string& folder, bool followLink);
    // Watches one file (following links) for `subscriber`, with the same events as folders so that
    // watches of one inode never narrow each other; gives the watch descriptor, or -1.
    int addFile(std::uint64_t subscriber, const std::string& file);
    void removeFolder(std::uint64_t subscriber, int wd, const std::string& folder);

    // The queue is read by every loop that has a running watch.
    void attach(MainLoop& loop);
    void detach(std::uint64_t loopID);

    // Reads everything queued and delivers it.
    void drain();

private:
    InotifyHub() = default;
    int openLocked();
    int addLocked(std::uint64_t subscriber, const std::string& path, std::uint32_t mask);
    void releaseFolderLocked(std::uint64_t subscriber, int wd, const std::string& folder);

    struct Use {
        std::uint64_t subscriber;
        std::string folder;
    };
    struct LoopUse {
        int watches = 0;
        Off off;
    };

    std::mutex mutex_;
    int fd_ = -1;
    bool opened_ = false;
    std::uint64_t nextSubscriber_ = 1;
    std::map<std::uint64_t, Deliver> subscribers_;
    std::unordered_map<int, std::vector<Use>> folders_;
    std::map<std::uint64_t, LoopUse> loops_;
};

}  // namespace detail
}  // namespace vexo::rt
