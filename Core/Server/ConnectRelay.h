#pragma once

// The "connect" verb: a long-running client that relays request lines from standard input to the
// session's server and every line the server sends to standard output.
//
// While no server runs it waits for one, checking four times a second, and answers on its own:
// an "events.subscribe" request gets a snapshot without terminals (no server hosts none), marked
// "running": false so a caller can tell it from a server's, and is
// sent again to the server once one answers, so the caller then receives the server's snapshot
// and its events; any other request gets a "not-running" failure. It ends with status 0 when
// standard input closes, and with status 1 when the server it was connected to goes away.

#include "CorePaths.h"

namespace vexo::core {

int runConnectRelay(const CorePaths& paths);

}  // namespace vexo::core
