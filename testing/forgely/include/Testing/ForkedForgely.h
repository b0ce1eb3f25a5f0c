#pragma once

// The fake Forgely in a child process of its own, for benchmarks that time their own process: made
// before the process starts any thread (so the fork copies none), it answers on loopback until it
// is destroyed. A failure to start ends the process.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace vexo::testing {

class ForkedForgely {
public:
    // The fake keeps its files under `root`, accepts `token` for `login`, and keeps no bodies.
    ForkedForgely(const std::filesystem::path& root, const std::string& token, const std::string& login);
    ~ForkedForgely();
    ForkedForgely(const ForkedForgely&) = delete;
    ForkedForgely& operator=(const ForkedForgely&) = delete;

    // "http://127.0.0.1:<port>".
    const std::string& origin() const { return origin_; }

private:
    pid_t child_ = -1;
    int stop_ = -1;  // the child answers until this pipe end closes
    std::string origin_;
};

}  // namespace vexo::testing
