#pragma once

// The engine's load answer, served on 127.0.0.1 (a free port) from a thread of its own: every
// request, whatever it asks, gets the sample last set as JSON and the connection closes. Counts the
// answers it gave. Stops and joins its thread when destroyed.

#include "Kit/MachineLoad.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace vexo::hourglass {

class LoadServer {
public:
    LoadServer();
    ~LoadServer();
    LoadServer(const LoadServer&) = delete;
    LoadServer& operator=(const LoadServer&) = delete;

    std::uint16_t port() const { return port_; }
    void setSample(const MachineLoadSample& sample);
    std::uint64_t answered() const { return answered_; }

private:
    void serve();
    void answer(int connection);

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::string body_;
    std::atomic<std::uint64_t> answered_{0};
    std::thread thread_;
};

}  // namespace vexo::hourglass
