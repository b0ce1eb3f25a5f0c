// Serial queues: one item at a time, in order, on an own thread or borrowing a pool's threads.

#include "Runtime/SerialQueue.h"

#include "Runtime/ThreadPool.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace vexo::rt {

struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> work;
    bool running = false;  // an item is being run (or, on a pool, a drain is scheduled)
    bool stopping = false;
    ThreadPool* pool = nullptr;
    std::thread thread;

    static void runGuarded(const std::string& name, const std::function<void()>& item) {
        try {
            item();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vexo: work on queue %s failed: %s\n", name.c_str(), e.what());
        } catch (...) {
            std::fprintf(stderr, "vexo: work on queue %s failed\n", name.c_str());
        }
    }

    // Own thread: runs items until stopping with nothing left.
    void runThread(const std::string& name) {
        for (;;) {
            std::function<void()> item;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopping || !work.empty(); });
                if (work.empty()) return;
                item = std::move(work.front());
                work.pop_front();
                running = true;
            }
            runGuarded(name, item);
            {
                std::lock_guard lock(mutex);
                running = false;
            }
            changed.notify_all();
        }
    }

    // On a pool: one drain at a time runs items until the queue is empty.
    static void drain(const std::shared_ptr<State>& self, const std::string& name) {
        for (;;) {
            std::function<void()> item;
            {
                std::lock_guard lock(self->mutex);
                if (self->work.empty()) {
                    self->running = false;
                    self->changed.notify_all();
                    return;
                }
                item = std::move(self->work.front());
                self->work.pop_front();
            }
            runGuarded(name, item);
        }
    }

    // The drain as the pool holds it; cancelled with its pool, it drops the queue's work, so the
    // queue's destructor does not wait for a drain that never comes.
    struct Drain {
        std::shared_ptr<State> state;
        std::string name;
        bool ran = false;

        Drain(std::shared_ptr<State> state, std::string name) : state(std::move(state)), name(std::move(name)) {}
        Drain(const Drain&) = delete;
        Drain& operator=(const Drain&) = delete;
        ~Drain() {
            if (ran) return;
            std::deque<std::function<void()>> dropped;
            {
                std::lock_guard lock(state->mutex);
                dropped.swap(state->work);
                state->running = false;
            }
            state->changed.notify_all();
        }

        void run() {
            ran = true;
            State::drain(state, name);
        }
    };
};

SerialQueue::SerialQueue(std::string name)
    : name_(std::move(name)), state_(std::make_shared<State>()) {
    state_->thread = std::thread([state = state_.get(), name = name_] {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        state->runThread(name);
    });
}

SerialQueue::SerialQueue(std::string name, ThreadPool& pool)
    : name_(std::move(name)), state_(std::make_shared<State>()) {
    state_->pool = &pool;
}

SerialQueue::~SerialQueue() {
    if (state_->thread.joinable()) {
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
        }
        state_->changed.notify_all();
        state_->thread.join();
        return;
    }
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return !state_->running && state_->work.empty(); });
}

void SerialQueue::execute(std::function<void()> work) {
    bool startDrain = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->work.push_back(std::move(work));
        if (state_->pool && !state_->running) {
            state_->running = true;
            startDrain = true;
        }
    }
    if (startDrain) {
        auto drain = std::make_shared<State::Drain>(state_, name_);
        state_->pool->execute([drain] { drain->run(); });
    } else {
        state_->changed.notify_all();
    }
}

}  // namespace vexo::rt
