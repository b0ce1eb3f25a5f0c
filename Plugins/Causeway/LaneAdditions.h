#pragma once

// What an agent launched in a git repository is given when `lane` was found with its protocol:
// the instructions to make each change in its own lane, followed by lane's own protocol text, and
// the folder of the `lane` program on its search path. Pure; any thread.

#include "LaneSetup.h"

#include "Kit/Launch.h"

#include <string>

namespace vexo::causeway {

struct LaneAdditions {
    // `homePage` is written into the instructions as it stands; without one, no empty parentheses.
    static LaunchAdditions make(const LaneSetup::Found& found, const std::string& homePage);
};

}  // namespace vexo::causeway
