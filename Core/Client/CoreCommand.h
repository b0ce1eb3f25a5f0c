#pragma once

// The command line of `mustr-core`: the verbs the engine runs ("server status --json",
// "server restart", "kill NAME", "connect"), the verbs that start, stop and run a server, and the
// terminal verbs the host uses (a verb and one JSON object of parameters). Results go to standard
// output as one JSON line; a failure prints {"error":{"kind":...,"message":...}} there and exits
// non-zero. README.md lists every verb.

#include <string>
#include <vector>

namespace vexo::core {

// Runs the verb given by `arguments` (without the program name) and returns the exit status.
int runCommand(const std::vector<std::string>& arguments);

}  // namespace vexo::core
