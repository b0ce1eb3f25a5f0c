#pragma once

// Finds the executable of one agent program ("codex", "copilot") once, in the background: on the
// application's PATH and three common install folders, then by asking the user's login shell,
// whose start-up files may put version managers on its PATH. Providers start and archive threads
// with the answer and tell the user when the agent is not installed. Owned by a plug-in for its
// activation; `path` and `missing` may be read from any thread. Destroying it stops a lookup
// still under way and joins its thread.

#include "Kit/Export.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vexo {

struct AgentBinaryOptions {
    std::optional<std::string> searchPath;  // absent: $PATH
    std::optional<std::string> home;        // absent: the user's home folder
    std::optional<std::string> shell;       // absent: loginShell()
    double shellWait = 10;                  // seconds before the shell step gives up
};

class VEXO_EXPORT AgentBinary {
public:
    using Options = AgentBinaryOptions;

    explicit AgentBinary(std::string name, Options options = {});
    ~AgentBinary();
    AgentBinary(const AgentBinary&) = delete;
    AgentBinary& operator=(const AgentBinary&) = delete;

    // Starts the lookup and returns at once; later calls do nothing.
    void find();
    // The executable's absolute path, once found.
    std::optional<std::string> path() const;
    // True only once the lookup has ended without a result.
    bool missing() const;

    // The whole lookup on the calling thread, for a caller that waits off the main thread: the
    // search path and the install folders, then the login shell. Blocks up to `shellWait`.
    std::optional<std::string> locate() const;

    // The login-shell step: "-lic" and "command -v <name>"; the last line printed when it is the
    // absolute path of an executable file. Blocks up to `shellWait`.
    std::optional<std::string> shellLookup() const;

    void waitForTesting();

private:
    struct Cancel;

    std::string name_;
    Options options_;
    std::shared_ptr<Cancel> cancel_;
    mutable std::mutex lock_;
    std::optional<std::string> found_;
    bool looked_ = false;
    std::thread worker_;
};

}  // namespace vexo
