#pragma once

// Watches one file for writes (a change or an extension of its content), its deletion and its
// renaming, and reports them on the main loop. Built on the process's one inotify instance, which
// it shares with every FolderWatch. The watch follows the file it found at the start (its inode):
// a file renamed away is still the one watched, and a new file at the same path is not. A file
// whose last link goes counts as deleted at once, even while a writer keeps it open.
//
// The owner keeps the FileWatch on the loop's thread and stops or destroys it there; once `stop`
// returns, the callback never runs again and the watch holds no descriptor.

#include <functional>
#include <memory>
#include <string>

namespace vexo::rt {

class MainLoop;

class FileWatch {
public:
    // What happened since the last report; several at once after a burst.
    struct Events {
        bool written = false;
        bool deleted = false;
        bool renamed = false;

        friend bool operator==(const Events&, const Events&) = default;
    };
    using Callback = std::function<void(const Events&)>;

    // Starts watching at once. A file that does not exist or cannot be watched gives a watch that
    // never calls back and whose `isRunning()` is false.
    FileWatch(MainLoop& loop, const std::string& path, Callback callback);
    ~FileWatch();
    FileWatch(FileWatch&& other) noexcept;
    FileWatch& operator=(FileWatch&& other) noexcept;
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Stops watching and closes the watch's descriptor. Stopping twice does nothing.
    void stop();
    bool isRunning() const;

    class Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace vexo::rt
