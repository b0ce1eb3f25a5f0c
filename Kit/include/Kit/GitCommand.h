#pragma once

// A guarded git run for plug-ins: git started by its fixed path with an argument vector, "-C" and
// the folder, the guard options (no pager, no signature checks, no signing programs, no file-system
// monitor, no hooks) and then the caller's arguments; terminal prompts and optional locks off;
// standard input and standard error on the null device; a time limit after which git's process
// group is ended and the run counts as failed. `output` blocks, so callers run it off the main
// thread. A plain value, any thread.

#include "Kit/Export.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vexo {

struct VEXO_EXPORT GitCommand {
    std::string program = "/usr/bin/git";  // a shim stands in for git in tests
    std::chrono::milliseconds limit{10000};

    // The whole argument vector after the program.
    std::vector<std::string> arguments(const std::vector<std::string>& arguments, const std::string& folder) const;
    // Standard output (invalid UTF-8 replaced) when git exits with 0 within the limit; else nothing.
    std::optional<std::string> output(const std::vector<std::string>& arguments, const std::string& folder) const;
};

}  // namespace vexo
