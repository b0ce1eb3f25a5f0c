// Editing automations: adding one from the simple form or a document, replacing one after an edit
// (re-arming the schedule only when a trigger or the switch changed), pausing and resuming, and
// removing one with everything that belongs to it.

#include "Store/AutomationStore.h"

#include "Store/TabState.h"

#include "Kit/PluginScope.h"
#include "Kit/Workspace.h"

#include <algorithm>

namespace vexo::clockwork {

namespace {

// Each trigger step's values by step id: what can move a due time or a feed's source.
std::map<UUID, NodeValues> triggerSignature(const Automation& automation) {
    std::map<UUID, NodeValues> signature;
    for (const Node& step : automation.nodes)
        if (category(step.kind) == NodeCategory::trigger) signature.emplace(step.id, step.values);
    return signature;
}

}  // namespace

Automation AutomationStore::add(const SimpleAutomation& form, Automation::Notify notify) {
    Date at = now();
    Automation automation = Automation::make(form.title(), {}, {}, at);
    form.apply(automation, at);
    automation.notify = notify;
    list_.mutate([&](std::vector<Automation>& list) { list.push_back(automation); });
    saveSoon();
    schedule();
    scope_->log("add.simple", automation.id.toString() + " " + form.summary(at));
    return automation;
}

Automation AutomationStore::add(const AutomationFile& file) {
    Automation automation = file.automation(now());
    automation.enabled = false;  // an imported automation waits to be switched on
    list_.mutate([&](std::vector<Automation>& list) { list.push_back(automation); });
    saveSoon();
    scope_->log("import", automation.id.toString() + " " + automation.name + ", " +
                              std::to_string(automation.nodes.size()) + " steps");
    return automation;
}

void AutomationStore::setEnabled(const UUID& id, bool enabled) {
    std::optional<Automation> automation = this->automation(id);
    if (!automation) return;
    automation->enabled = enabled;
    update(std::move(*automation));
}

void AutomationStore::update(Automation automation) {
    const std::vector<Automation>& list = list_.peek();
    auto found = std::ranges::find(list, automation.id, &Automation::id);
    if (found == list.end() || *found == automation) return;
    std::size_t index = static_cast<std::size_t>(found - list.begin());

    bool rearm = false;
    if (triggerSignature(automation) == triggerSignature(*found)) {
        rearm = automation.enabled != found->enabled;
        if (!found->enabled && automation.enabled) automation.settled = now();
    } else {
        rearm = true;
        if (automation.enabled) automation.settled = now();
    }
    list_.mutate([&](std::vector<Automation>& automations) { automations[index] = std::move(automation); });
    saveSoon();
    if (rearm) schedule();
}

void AutomationStore::remove(const UUID& id) {
    std::shared_ptr<Runner> stopping;
    if (auto runner = runners_.peek().find(id); runner != runners_.peek().end()) {
        stopping = runner->second;
        runners_.mutate([&](std::map<UUID, std::shared_ptr<Runner>>& runners) { runners.erase(id); });
    }
    list_.mutate([&](std::vector<Automation>& list) { std::erase_if(list, [&](const Automation& a) { return a.id == id; }); });
    // Stopped once gone, so the stopped run of a deleted automation is neither kept nor announced.
    if (stopping) stopping->cancel();
    runs_.mutate([&](std::map<UUID, std::vector<Run>>& runs) { runs.erase(id); });
    focus_.update([&](std::map<UUID, UUID>& focus) { focus.erase(id); });
    onFinish_.erase(id);
    saveSoon();
    // A run file still being read is not read back in: the removal below is its last word.
    unread_.erase(id);
    savedUnread_.erase(id);
    saveRuns(id);

    if (feeds_) {
        std::set<UUID> steps;
        for (const Automation& automation : list_.peek())
            for (const Node& step : automation.nodes) steps.insert(step.id);
        feeds_->prune(steps);
    }
    std::shared_ptr<WorkspaceAccess> workspace = scope_->workspace();
    for (const OpenTab& tab : workspace->openTabs(std::string(tabType))) {
        std::optional<TabState> state = TabState::read(tab.state);
        if (state && state->automation == id) workspace->closeTab(tab.info.id);
    }
    if (selected_.peek() == id) select(std::nullopt);
    if (shown_.peek() == id) shown_.set(std::nullopt);
    scope_->log("remove", id.toString());
    schedule();
}

}  // namespace vexo::clockwork
