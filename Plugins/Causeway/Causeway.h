#pragma once

// The lanes plug-in's principal object. Its activation makes the one setup model, gives agent
// launches in a git repository the lane instructions and the program's folder on their search
// path once `lane` was found with its protocol, adds the status pane and the command "Check for
// lane", and starts the first check (installing `lane` when it is missing).

#include "Kit/VEXOPlugin.h"

#include <memory>

namespace vexo::causeway {

class LaneSetup;

class Causeway final : public VEXOPlugin {
public:
    void activate(std::shared_ptr<PluginScope> scope) override;
};

}  // namespace vexo::causeway
