#pragma once

// What launch contributors see of an agent launch and what they add to it. Before the host starts
// an agent session it asks every registered launch contributor (Contribution::LaunchContributor)
// for additions. Plain values.

#include "Kit/Export.h"
#include "Kit/Sessions.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexo {

// One launch as the host fills it.
struct LaunchInfo {
    SessionID thread;
    std::string agent;  // the provider name, for example "codex"
    std::string folder;
};

// What a contributor adds to one launch.
struct VEXO_EXPORT LaunchAdditions {
    std::optional<std::string> instructions;
    std::map<std::string, std::string> environment;
    std::vector<std::string> path;       // folders for the program search path
    std::vector<std::string> arguments;  // for the agent program
    std::optional<std::string> folder;   // in place of LaunchInfo::folder

    // True when the instructions are absent or empty, the lists and the map are empty and no
    // folder is given (an empty folder text counts as given).
    bool isEmpty() const;
};

}  // namespace vexo
