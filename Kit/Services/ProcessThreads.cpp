// The threads that run and reap the kit's programs, each joined: at the latest on the way out.

#include "ProcessThreads.h"

namespace vexo::detail {

ProcessThreads& ProcessThreads::shared() {
    static ProcessThreads threads;
    return threads;
}

// A process that never called shutdown() (a test program) still ends no thread unjoined.
ProcessThreads::~ProcessThreads() { shutdown(); }

void ProcessThreads::start(std::function<void()> work, std::function<void()> stop) {
    std::vector<std::thread> ended;
    {
        std::unique_lock lock(mutex_);
        if (closed_) {
            lock.unlock();
            stop();
            work();
            return;
        }
        // Threads that ended since the last start are joined here rather than left to the end.
        ended.swap(finished_);
        const std::uint64_t id = next_++;
        Running& entry = running_[id];
        entry.stop = std::move(stop);
        entry.thread = std::thread([this, id, work = std::move(work)] {
            work();
            finished(id);
        });
    }
    for (std::thread& thread : ended) thread.join();
}

void ProcessThreads::finished(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto entry = running_.find(id);
    finished_.push_back(std::move(entry->second.thread));
    running_.erase(entry);
    ended_.notify_all();
}

void ProcessThreads::shutdown() {
    std::vector<std::function<void()>> stops;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        for (const auto& [id, entry] : running_) stops.push_back(entry.stop);
    }
    for (const auto& stop : stops) stop();
    std::vector<std::thread> ended;
    {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [&] { return running_.empty(); });
        ended.swap(finished_);
    }
    for (std::thread& thread : ended) thread.join();
}

}  // namespace vexo::detail
