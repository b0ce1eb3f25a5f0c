#pragma once

// Starting and stopping a session's server from a client verb. A started server runs this very
// program with the internal verb "server run", in a session of its own, with standard input on
// the null device and its output in the session's log file; it tells the launcher through an
// inherited pipe (MX_READY_FD) once it listens.

#include "CorePaths.h"

#include <sys/types.h>

namespace vexo::core {

// Starts a server for the session and waits until it answers. A server that another client
// started at the same moment counts as started. Throws CoreFailure. The server is a child of the
// calling process until that process exits: meant for short-lived client processes.
void launchServer(const CorePaths& paths);

// Asks the session's server to stop and waits until its process has gone. False when no server
// was running. Throws CoreFailure when it does not stop in time.
bool stopServer(const CorePaths& paths);

}  // namespace vexo::core
