// Tests of the thread pool and serial queues.

#include "Runtime/SerialQueue.h"
#include "Runtime/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vexo::rt {
namespace {

TEST(ThreadPool, RunsEverythingSubmittedBeforeItIsDestroyed) {
    std::atomic<int> done = 0;
    std::mutex mutex;
    // A set cannot be changed by several workers at once, hence the mutex; the counter above is
    // atomic instead.
    std::set<std::thread::id> threads;
    {
        ThreadPool pool(3);
        EXPECT_EQ(pool.threadCount(), 3u);
        // The pool is destroyed right after the last submission, so its destructor has to finish
        // the items still queued. shutdown() drops them instead, as a later test shows.
        for (int i = 0; i < 200; ++i)
            pool.execute([&] {
                {
                    std::lock_guard lock(mutex);
                    threads.insert(std::this_thread::get_id());
                }
                ++done;
            });
    }
    EXPECT_EQ(done, 200);
    // Fewer than three is allowed, as nothing forces each worker to get an item.
    EXPECT_LE(threads.size(), 3u);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

TEST(ThreadPool, AThrowingItemDoesNotStopThePool) {
    std::atomic<int> done = 0;
    {
        // With a single thread, the second item can run only if that worker survives the exception
        // of the first.
        ThreadPool pool(1);
        pool.execute([] { throw std::runtime_error("expected in this test"); });
        pool.execute([&] { ++done; });
    }
    EXPECT_EQ(done, 1);
}

// Held by a work item; counts, when destroyed, the items dropped without running.
struct DropCounter {
    explicit DropCounter(std::atomic<int>* dropped) : dropped(dropped) {}
    std::atomic<int>* dropped;
    // Set by the item itself when it runs, so the destructor can tell a finished item from a
    // dropped one.
    bool ran = false;
    ~DropCounter() {
        if (!ran) ++*dropped;
    }
};

TEST(ThreadPool, ShutdownCancelsQueuedWorkWaitsForRunningWorkAndRefusesMore) {
    std::atomic<bool> blockerStarted = false;
    std::atomic<bool> release = false;
    std::atomic<bool> blockerDone = false;
    std::atomic<int> ran = 0;
    std::atomic<int> dropped = 0;
    ThreadPool pool(1);
    // Keeps the only worker busy until release is set, so the ten items below stay queued.
    pool.execute([&] {
        blockerStarted = true;
        while (!release) std::this_thread::yield();
        blockerDone = true;
    });
    for (int i = 0; i < 10; ++i) {
        // Shared, so that copies of the work item still count as one. After this pass the item
        // holds the last reference, and dropping it adds one to dropped.
        auto counter = std::make_shared<DropCounter>(&dropped);
        pool.execute([&ran, counter] {
            counter->ran = true;
            ++ran;
        });
    }
    while (!blockerStarted) std::this_thread::yield();
    // shutdown() waits for the running item, which ends only after release is set below. Called on
    // this thread it would wait forever.
    std::thread stopper([&] { pool.shutdown(); });
    while (dropped < 10) std::this_thread::yield();  // cancelled while the first item still runs
    EXPECT_FALSE(blockerDone);
    release = true;
    stopper.join();
    EXPECT_TRUE(blockerDone);
    EXPECT_EQ(ran, 0);

    auto late = std::make_shared<DropCounter>(&dropped);
    pool.execute([&ran, late] { ++ran; });
    // Gives up the test's own reference. The count goes from 10 to 11 only if the pool has let go
    // of the refused item as well.
    late.reset();
    EXPECT_EQ(dropped, 11);
    EXPECT_EQ(ran, 0);
    pool.shutdown();  // a second call does nothing
}

TEST(SerialQueue, OnAShutDownPoolDropsItsWorkAndStillEnds) {
    std::atomic<int> ran = 0;
    ThreadPool pool(2);
    pool.shutdown();
    {
        // A queue waits for its work when destroyed. The pool refuses that work here, so the queue
        // must not wait for items that will never run.
        SerialQueue queue("pooled", pool);
        for (int i = 0; i < 5; ++i) queue.execute([&] { ++ran; });
    }
    EXPECT_EQ(ran, 0);
}

// Submits from several threads at once; each queue must run one item at a time, and each
// submitter's items in its order.
void expectSerial(SerialQueue& queue) {
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    std::vector<int> order;  // only touched by the queue's work
    std::vector<std::thread> submitters;
    for (int t = 0; t < 3; ++t)
        submitters.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i)
                queue.execute([&, t, i] {
                    // Counts the items inside this block; two at the same time would raise it to
                    // 2.
                    if (++running > 1) overlapped = true;
                    order.push_back(t * 1000 + i);
                    --running;
                });
        });
    for (auto& thread : submitters) thread.join();
    std::atomic<bool> flushed = false;
    // Queued behind all 300 items, so once it has run they have too, and order can be read on this
    // thread.
    queue.execute([&] { flushed = true; });
    while (!flushed) std::this_thread::yield();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 300u);
    for (int t = 0; t < 3; ++t) {
        int last = -1;
        for (int value : order)
            if (value / 1000 == t) {
                // Stricter than a rising order: a lost or repeated item fails as well.
                EXPECT_EQ(value % 1000, last + 1);
                last = value % 1000;
            }
    }
}

TEST(SerialQueue, OwnThreadRunsOneAtATimeInOrder) {
    SerialQueue queue("serial-test");
    EXPECT_EQ(queue.name(), "serial-test");
    expectSerial(queue);
}

TEST(SerialQueue, OnAPoolRunsOneAtATimeInOrder) {
    // Four workers could run items side by side, so only the queue itself keeps them apart.
    ThreadPool pool(4);
    SerialQueue queue("pooled", pool);
    expectSerial(queue);
}

TEST(SerialQueue, DestructionWaitsForQueuedWork) {
    // The same promise is checked for a queue with its own thread and for one on a pool.
    for (bool pooled : {false, true}) {
        SCOPED_TRACE(pooled);
        ThreadPool pool(2);
        std::vector<int> done;
        {
            auto queue = pooled ? std::make_unique<SerialQueue>("q", pool)
                                : std::make_unique<SerialQueue>("q");
            // The vector needs no lock, since the queue runs one item at a time and is destroyed
            // before the size is read.
            for (int i = 0; i < 50; ++i) queue->execute([&, i] { done.push_back(i); });
        }
        EXPECT_EQ(done.size(), 50u);
    }
}

}  // namespace
}  // namespace vexo::rt
