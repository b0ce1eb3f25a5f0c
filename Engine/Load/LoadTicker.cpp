// The load timer's ticker: a thread of its own that runs one tick at once and then one per interval.
#include "Load/LoadTimer.h"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <pthread.h>
#include <thread>

namespace vexo::engine {

namespace {

class ThreadTicker final : public LoadTicker {
public:
    ThreadTicker(std::string name, std::chrono::milliseconds interval)
        : name_(std::move(name)), interval_(interval), state_(std::make_shared<State>()) {}

    ~ThreadTicker() override {
        {
            std::lock_guard guard(state_->mutex);
            state_->stopping = true;
        }
        state_->wake.notify_all();
        if (!thread_.joinable()) return;
        // Destroyed from inside a tick: the thread cannot wait for itself, and ends after the tick.
        if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
        else thread_.join();
    }

    void start(std::function<void()> tick) override {
        thread_ = std::thread(run, state_, name_.substr(0, 15), interval_, std::move(tick));
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopping = false;
    };

    // Takes only what it shares, so it may outlive the ticker that started it.
    static void run(std::shared_ptr<State> state, std::string name, std::chrono::milliseconds interval,
                    std::function<void()> tick) {
        pthread_setname_np(pthread_self(), name.c_str());
        auto deadline = std::chrono::steady_clock::now();
        std::unique_lock lock(state->mutex);
        while (!state->wake.wait_until(lock, deadline, [&] { return state->stopping; })) {
            lock.unlock();
            try {
                tick();
            } catch (const std::exception& error) {
                std::fprintf(stderr, "%s: tick failed: %s\n", name.c_str(), error.what());
            }
            lock.lock();
            deadline = std::max(deadline + interval, std::chrono::steady_clock::now());
        }
    }

    std::string name_;
    std::chrono::milliseconds interval_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<LoadTicker> makeThreadTicker(std::string name, std::chrono::milliseconds interval) {
    return std::make_unique<ThreadTicker>(std::move(name), interval);
}

}  // namespace vexo::engine
