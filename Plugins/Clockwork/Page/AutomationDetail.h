#pragma once

// The detail of one automation on the automations page: the header (back to the index, the
// editable name, the status line, run or stop, pause or resume, edit, and the More menu), the mode
// chips, and under a divider the overview, the step editor or the runs. A new detail is made for
// each selected automation, so its picked run and pending deletion start afresh. Main thread.

#include "Graph/Graph.h"
#include "Model/Automation.h"
#include "Model/SimpleAutomation.h"
#include "Store/AutomationStore.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <optional>
#include <string_view>

namespace vexo::clockwork {

// "Overview", "Steps", "Runs": the raw value, title and id.
std::string_view toString(DetailMode mode);
// The exact raw value, else nothing.
std::optional<DetailMode> detailMode(std::string_view text);

// Whether any step is a trigger, and whether any is a trigger other than a Run Button.
bool hasTrigger(const Automation& automation);
bool hasScheduleOrFeed(const Automation& automation);

struct AutomationDetail {
    std::shared_ptr<AutomationStore> store;
    UUID id;
    // The editor state of this automation, kept with the view: renaming, "Add Step…", the steps.
    ui::State<std::shared_ptr<Graph>> graph;
    ui::State<std::optional<UUID>> picked;
    ui::State<std::optional<Automation>> deleting;

    AutomationDetail(std::shared_ptr<AutomationStore> store, UUID id)
        : store(store), id(id), graph(Graph::make(id, std::move(store))) {}

    // The mode shown: the stored one, else Steps for an advanced automation and Overview for a
    // simple one; never Overview for an advanced automation.
    DetailMode mode() const;
    ui::View header(const Automation& automation, const std::optional<SimpleAutomation>& simple) const;
    ui::View body() const;
};

}  // namespace vexo::clockwork
