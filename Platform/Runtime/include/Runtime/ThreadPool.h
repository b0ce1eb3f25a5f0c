#pragma once

// A fixed set of threads that run submitted work in the order submitted, several at a time (the
// "global queues"). Owned by value or unique_ptr; `shared()` is the process-wide pool that
// `background(fn)` uses. Safe from any thread.
//
// Work that is cancelled (by `shutdown`) is destroyed without being called: submitters that must
// hear of it (a task waiting on the work) do so from the destructor of what the work captured.

#include "Runtime/Executor.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vexo::rt {

class VEXO_RT_EXPORT ThreadPool final : public Executor {
public:
    explicit ThreadPool(std::size_t threadCount);
    // Runs the work already submitted, then joins the threads.
    ~ThreadPool() override;
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Work submitted after `shutdown` is cancelled at once.
    void execute(std::function<void()> work) override;
    std::size_t threadCount() const { return threads_.size(); }

    // Cancels the work not yet started, waits for the work under way and joins the threads; work
    // submitted afterwards is cancelled at once. Later calls do nothing. Never from the pool's own
    // work.
    void shutdown();

    // Made on first use with at least 8 threads (blocking calls wait here) and never destroyed.
    // Every road out of a program that uses it calls `shutdown()` before static destructors run,
    // so no work is still running on it while they do.
    static ThreadPool& shared();

private:
    void runWorker();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    bool stopping_ = false;
    bool closed_ = false;  // shut down: new work is cancelled
    std::vector<std::thread> threads_;
};

}  // namespace vexo::rt
