// The one-time migration of the earlier scheduled tasks into automations with their runs, guarded
// by the storage flag "migratedScheduled", which is set before anything else is tried.

#include "Store/AutomationStore.h"

#include "Model/ScheduledTasks.h"

#include "Kit/PluginScope.h"

namespace vexo::clockwork {

std::map<UUID, std::vector<Run>> AutomationStore::migrateScheduled() {
    std::shared_ptr<PluginStorage> storage = scope_->storage();
    if (storage->value<bool>("migratedScheduled") == true) return {};
    storage->set(true, "migratedScheduled");
    if (!folder_) return {};

    std::optional<ScheduledTasks::Contents> contents = ScheduledTasks::read(folder_->parent_path() / "scheduled.json", now());
    if (!contents) return {};
    for (const std::string& skipped : contents->skipped) scope_->log("migrate.skipped", skipped);
    if (contents->tasks.empty()) return {};

    std::map<UUID, std::vector<Run>> migrated;
    list_.mutate([&](std::vector<Automation>& list) {
        for (ScheduledTasks::Migrated& task : contents->tasks) {
            UUID id = task.automation.id;
            bool known = std::ranges::any_of(list, [&](const Automation& a) { return a.id == id; });
            if (known) continue;  // already an automation, or a second task with the same id
            list.push_back(std::move(task.automation));
            migrated.emplace(id, std::move(task.runs));
        }
    });
    flush();
    for (const auto& [id, runs] : migrated) saveRuns(id, runs);
    scope_->log("migrate.scheduled", std::to_string(migrated.size()) + " tasks");
    return migrated;
}

}  // namespace vexo::clockwork
