#pragma once

// Draining a non-blocking descriptor (a pipe from a child, the web engine's message pipe) into a
// buffer on each readable turn.

#include <string>

namespace vexo::base {

// Appends everything the descriptor holds now to `buffer`. Returns true when the other end has
// closed or the descriptor failed: no more will come.
bool readAvailable(int fd, std::string& buffer);

}  // namespace vexo::base
