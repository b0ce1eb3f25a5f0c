// File watches: one inotify watch on the inode of a file, its events turned into write, delete and
// rename reports on the main loop.

#include "Runtime/FileWatch.h"

#include "InotifyHub.h"
#include "Runtime/MainLoop.h"

#include "Base/UniqueFd.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <utility>

namespace vexo::rt {

class FileWatch::Core : public std::enable_shared_from_this<Core> {
public:
    Core(MainLoop& loop, Callback callback) : loop_(&loop), loopID_(loop.id()), callback_(std::move(callback)) {}

    void start(const std::string& path) {
        auto& hub = detail::InotifyHub::instance();
        // A descriptor that names the inode without opening its content: the watch is added
        // through it, so it is the file opened here even if the path changes meanwhile, and it
        // tells the inode's link count.
        base::UniqueFd file(::open(path.c_str(), O_PATH | O_CLOEXEC));
        if (!file || !hub.available()) return;
        subscriber_ = hub.subscribe([weak = weak_from_this(), poster = loop_->poster()](std::vector<detail::InotifyHub::Event> events) {
            poster.post([weak, events = std::move(events)] {
                if (auto self = weak.lock()) self->handle(events);
            });
        });
        if (hub.addFile(subscriber_, "/proc/self/fd/" + std::to_string(file.get())) < 0) {
            hub.unsubscribe(subscriber_);
            return;
        }
        file_ = std::move(file);
        hub.attach(*loop_);
        running = true;
    }

    void stop() {
        if (!running) return;
        running = false;
        auto& hub = detail::InotifyHub::instance();
        hub.unsubscribe(subscriber_);
        hub.detach(loopID_);
        file_.reset();
    }

    bool running = false;

private:
    void handle(const std::vector<detail::InotifyHub::Event>& events) {
        if (!running) return;
        Events seen;
        for (const auto& event : events) {
            // A lost queue may have held anything for this file: reading it again finds out.
            if (event.mask & (IN_MODIFY | IN_Q_OVERFLOW)) seen.written = true;
            if (event.mask & IN_DELETE_SELF) seen.deleted = true;
            if (event.mask & IN_MOVE_SELF) seen.renamed = true;
            // An unlink changes the link count; the inode itself goes only when its last holder
            // closes it, so a file a writer keeps open counts as deleted by its links.
            if (event.mask & IN_ATTRIB) {
                struct stat info;
                if (::fstat(file_.get(), &info) == 0 && info.st_nlink == 0) seen.deleted = true;
            }
        }
        if (seen == Events{}) return;
        auto keepAlive = shared_from_this();
        callback_(seen);
    }

    MainLoop* loop_;  // used only from the loop's own callbacks and while starting
    std::uint64_t loopID_;
    Callback callback_;
    std::uint64_t subscriber_ = 0;
    base::UniqueFd file_;
};

FileWatch::FileWatch(MainLoop& loop, const std::string& path, Callback callback)
    : core_(std::make_shared<Core>(loop, std::move(callback))) {
    core_->start(path);
}

FileWatch::~FileWatch() { stop(); }

FileWatch::FileWatch(FileWatch&& other) noexcept = default;

FileWatch& FileWatch::operator=(FileWatch&& other) noexcept {
    if (this != &other) {
        stop();
        core_ = std::move(other.core_);
    }
    return *this;
}

void FileWatch::stop() {
    if (core_) core_->stop();
}

bool FileWatch::isRunning() const { return core_ && core_->running; }

}  // namespace vexo::rt
