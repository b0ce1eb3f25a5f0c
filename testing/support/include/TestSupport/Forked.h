#pragma once

// Running part of a test in a forked copy of the test process, for tests that kill a writer at the
// point that matters (a seam calls killHere()) and then look at what it left on disk. The copy has
// only the forking thread: fork before starting threads the work needs, or let the work not need
// them.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace vexo::testing {

// Ends this process at once, as a crash or a SIGKILL would: nothing is flushed or cleaned up.
[[noreturn]] inline void killHere() {
    ::raise(SIGKILL);
    ::_exit(99);
}

// Runs `work` in a forked child and waits for it. The child leaves with status 0 when `work`
// returns, 1 when it throws. Returns the wait status (WIFSIGNALED and WTERMSIG tell a kill).
inline int inForkedChild(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        int status = 0;
        try {
            work();
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return status;
}

inline bool killedBySIGKILL(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

}  // namespace vexo::testing
