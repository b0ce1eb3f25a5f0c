#pragma once

// File-system work on the user's project folders. Every operation reads the disk and blocks until
// it is done: call it off the main thread. Keeps no state; any thread.

#include <string>
#include <vector>

namespace vexo::clockwork {

struct Housekeeping {
    // Root after root in the given order, the paths of the visible folders directly inside each
    // (a leading "~" expanded; names beginning with "." left out; a link to a folder counts), in
    // listing order. A root that cannot be listed gives nothing.
    static std::vector<std::string> projects(const std::vector<std::string>& roots);
};

}  // namespace vexo::clockwork
