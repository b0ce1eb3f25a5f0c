#pragma once

// The plug-in's views as the host takes them: the Automations rail page with its route handler,
// the "Automation" sidebar section with its header's state, and the automation tab type whose
// views keep their mode in the tab's view state. Each holds the store weakly. Main thread.

#include "Kit/Forward.h"

#include <memory>

namespace vexo::clockwork {

class AutomationStore;

void registerPage(PluginScope& scope, const std::weak_ptr<AutomationStore>& store);
void registerDetailsSection(PluginScope& scope, const std::weak_ptr<AutomationStore>& store);
void registerTabType(PluginScope& scope, const std::weak_ptr<AutomationStore>& store);

}  // namespace vexo::clockwork
