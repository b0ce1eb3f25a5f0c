#pragma once

// The engine's termination signals: SIGTERM, SIGINT and SIGQUIT are caught by a handler that only
// writes the signal number and the sender's process id to a pipe; the poll loop reads them.

#include <sys/types.h>

#include <optional>
#include <string>

namespace vexo::engine {

struct SignalPipe {
    int read = -1;   // close-on-exec, read by the loop
    int write = -1;  // close-on-exec, non-blocking, written by the handler
};

struct CaughtSignal {
    int signal = 0;
    pid_t sender = 0;  // 0 when the signal carries no sender
};

// Creates the pipe and installs the handler (with the sender's information) for the three signals.
SignalPipe catchSignals();
// Stops the handler from writing to `write` (the pipe is about to be closed).
void stopCatchingSignals(int write);
// Reads one caught signal from the pipe's read end.
std::optional<CaughtSignal> readSignal(int read);
// The executable of a process (/proc/<pid>/exe), or nothing.
std::optional<std::string> executablePath(pid_t pid);

}  // namespace vexo::engine
