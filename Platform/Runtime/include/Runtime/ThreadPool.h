#pragma once

// A fixed set of threads that run submitted work in the order submitted, several at a time (the
// "global queues"). Owned by value or unique_ptr; `shared()` is the process-wide pool that
// `background(fn)` uses. Safe from any thread.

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

    void execute(std::function<void()> work) override;
    std::size_t threadCount() const { return threads_.size(); }

    // Made on first use with at least 8 threads (blocking calls wait here) and kept for the life
    // of the process: it is never joined, so work still running at exit is abandoned.
    static ThreadPool& shared();

private:
    void runWorker();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vexo::rt
