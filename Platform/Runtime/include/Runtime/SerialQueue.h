#pragma once

// A named queue whose work runs in the order submitted, one item at a time, either on a thread of
// its own or borrowing threads of a ThreadPool ("serial queue named X"). Owned by value or
// unique_ptr. `execute` is safe from any thread.

#include "Runtime/Executor.h"

#include <functional>
#include <memory>
#include <string>

namespace vexo::rt {

class ThreadPool;

class VEXO_RT_EXPORT SerialQueue final : public Executor {
public:
    // Runs on a thread of its own, named after the queue (first 15 bytes).
    explicit SerialQueue(std::string name);
    // Runs on `pool`, which must outlive the queue. Once the pool is shut down, work not yet run
    // is dropped.
    SerialQueue(std::string name, ThreadPool& pool);
    // Waits until the work already submitted has run. Never call it from the queue's own work.
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& name() const { return name_; }
    void execute(std::function<void()> work) override;

    struct State;

private:
    std::string name_;
    std::shared_ptr<State> state_;
};

}  // namespace vexo::rt
