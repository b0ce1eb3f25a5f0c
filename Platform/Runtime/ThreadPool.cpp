// The fixed thread pool and the process-wide shared pool.

#include "Runtime/ThreadPool.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <exception>

namespace vexo::rt {

Executor::~Executor() = default;

namespace {

void runGuarded(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vexo: background work failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "vexo: background work failed with an unknown exception\n");
    }
}

}  // namespace

ThreadPool::ThreadPool(std::size_t threadCount) {
    threadCount = std::max<std::size_t>(threadCount, 1);
    threads_.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) threads_.emplace_back([this] { runWorker(); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
}

void ThreadPool::execute(std::function<void()> work) {
    std::unique_lock lock(mutex_);
    // Cancelled: `work` is destroyed outside the lock, since what it captured may submit again.
    if (closed_) return lock.unlock();
    work_.push_back(std::move(work));
    lock.unlock();
    wake_.notify_one();
}

void ThreadPool::shutdown() {
    std::deque<std::function<void()>> cancelled;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        closed_ = true;
        stopping_ = true;
        cancelled.swap(work_);
    }
    wake_.notify_all();
    cancelled.clear();
    for (auto& thread : threads_) {
        assert(thread.get_id() != std::this_thread::get_id() && "a pool is shut down from outside its work");
        if (thread.joinable()) thread.join();
    }
}

void ThreadPool::runWorker() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !work_.empty(); });
            if (work_.empty()) return;  // stopping, and everything submitted has been taken
            work = std::move(work_.front());
            work_.pop_front();
        }
        runGuarded(work);
    }
}

ThreadPool& ThreadPool::shared() {
    // Never destroyed: a static destructor would run after the exit roads, which shut it down.
    static ThreadPool* pool = new ThreadPool(std::max(8u, std::thread::hardware_concurrency()));
    return *pool;
}

}  // namespace vexo::rt
