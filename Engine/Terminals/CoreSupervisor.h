#pragma once

// `CoreSupervisor`: what the server and the start-up ask of the terminal core side: the health
// check that restarts a stale core and returns the running core's process id, the idle-terminal
// reaper started once at start-up, and the login-shell environment printer of "--shell-env".
// Used on the engine's loop thread; `ensure` blocks it while the core program runs.

#include <sys/types.h>

#include <memory>
#include <optional>

namespace vexo::engine {

class CoreSupervisor {
public:
    virtual ~CoreSupervisor() = default;

    // Checks the terminal core and restarts it when it is stale; the running core's process id,
    // or nothing when no core runs. Called at start, after the watched core exits, on every hello.
    virtual std::optional<pid_t> ensure() = 0;

    // Creates and starts the idle-terminal reaper and keeps it for the life of the process.
    virtual void startReaper() = 0;
};

// This build's supervisor.
std::shared_ptr<CoreSupervisor> makeCoreSupervisor();

// Prints the login-shell environment as export lines and ends the process ("--shell-env").
[[noreturn]] void printShellExports();

}  // namespace vexo::engine
