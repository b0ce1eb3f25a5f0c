#pragma once

// The lanes plug-in's settings pane: the state of `lane` on one line (with an Install button
// after a failure) and what the plug-in does. Follows the setup model. Main thread.

#include "UI/View.h"

#include <memory>
#include <string>

namespace vexo::causeway {

class LaneSetup;

struct LaneStatusPane {
    std::shared_ptr<LaneSetup> setup;

    // The text of the state: "Checking…", "Installing…", the version and the path (home as a
    // tilde), or "Not installed: " and why.
    static std::string stateText(const LaneSetup& setup);
    static std::string description(const std::string& homePage);
    ui::View body() const;
};

}  // namespace vexo::causeway
