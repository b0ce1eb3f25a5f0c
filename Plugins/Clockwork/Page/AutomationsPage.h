#pragma once

// The automations rail page: the index, or the detail of the selected automation, with the simple
// form as a sheet while an edit is under way; automation documents dropped on it are imported from
// the dropped bytes. Keeps no state of its own. Main thread.

#include "UI/FileDrop.h"
#include "UI/View.h"

#include <memory>
#include <vector>

namespace vexo::clockwork {

class AutomationStore;

struct AutomationsPage {
    std::shared_ptr<AutomationStore> store;

    explicit AutomationsPage(std::shared_ptr<AutomationStore> store) : store(std::move(store)) {}
    ui::View body() const;

    // Imports the dropped files named "*.vexoautomation" (exactly), reports the failures, and says
    // whether any file was such a document.
    static bool drop(AutomationStore& store, const std::vector<ui::DroppedFile>& files);
};

}  // namespace vexo::clockwork
