// The fixed thread pool and the process-wide shared pool.

#include "Runtime/ThreadPool.h"

#include <algorithm>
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
    for (auto& thread : threads_) thread.join();
}

void ThreadPool::execute(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    wake_.notify_one();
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
    // Never destroyed: joining at exit would wait for blocking calls that may never return.
    static ThreadPool* pool = new ThreadPool(std::max(8u, std::thread::hardware_concurrency()));
    return *pool;
}

}  // namespace vexo::rt
