#pragma once

// The sidebar section "Automation": for the automation whose tab is focused, either an overview
// (name, status, its steps, its running or latest run) or, when one of its steps is focused, that
// step with its card from the latest run. Reads everything from the store. Main thread.

#include "UI/View.h"

#include <memory>

namespace vexo::clockwork {

class AutomationStore;

struct AutomationDetails {
    std::shared_ptr<AutomationStore> store;

    explicit AutomationDetails(std::shared_ptr<AutomationStore> store) : store(std::move(store)) {}
    ui::View body() const;
};

}  // namespace vexo::clockwork
