#pragma once

// The plug-in's answers to the host's search and timeline: every automation as a search result,
// and every stored run as a timeline entry. Each holds the store weakly and answers nothing once
// it is gone. Main thread.

#include <memory>

namespace vexo {
class PluginScope;
}

namespace vexo::clockwork {

class AutomationStore;

// The search provider "automations", titled "Automations", order 20.
void registerSearch(PluginScope& scope, std::weak_ptr<AutomationStore> store);
// The timeline provider "runs".
void registerTimeline(PluginScope& scope, std::weak_ptr<AutomationStore> store);

}  // namespace vexo::clockwork
