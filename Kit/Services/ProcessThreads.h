#pragma once

// The threads the kit starts to run programs and to reap the programs it started. Each one is
// known until it has been joined, so that the way out of the process stops the programs still
// going and joins every thread before static destructors run (shutdownProcessThreads). Any thread.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vexo::detail {

class ProcessThreads {
public:
    static ProcessThreads& shared();

    ~ProcessThreads();

    // Runs `work` on a thread of its own; `stop` makes it end soon (it ends the work's program),
    // from any thread, also when the work has ended. Once shut down, `stop` runs first and then
    // `work` on the calling thread, so that the work still ends the way its caller expects.
    void start(std::function<void()> work, std::function<void()> stop);
    // Stops the work still running and joins every thread; later work is stopped at once.
    void shutdown();

private:
    struct Running {
        std::thread thread;
        std::function<void()> stop;
    };

    void finished(std::uint64_t id);

    std::mutex mutex_;
    std::condition_variable ended_;
    std::map<std::uint64_t, Running> running_;
    std::vector<std::thread> finished_;  // ended, not joined yet
    std::uint64_t next_ = 0;
    bool closed_ = false;
};

}  // namespace vexo::detail
