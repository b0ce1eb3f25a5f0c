#pragma once

// A change to an automation that reaches the store at once and leaves no undo step (renaming,
// pausing from a header): the edit applies to the stored automation of the id, and the result
// goes through the store's update. Nothing happens for an id the store does not hold. Main thread.

#include "Model/Automation.h"

#include <functional>

namespace vexo::clockwork {

class AutomationStore;

void changeAutomation(AutomationStore& store, const UUID& id, const std::function<void(Automation&)>& edit);

}  // namespace vexo::clockwork
