// The schedule alarm: one wall-clock wake-up for every automation, at the earliest due time; when it
// goes off, the triggers due within the grace fire, later ones are skipped, and each due
// automation's settled instant moves to now. A settled instant more than a day ahead of the clock
// (left by a clock once set far ahead) is brought back to now, so the schedule is not silent until
// then; a smaller step back keeps it, so no occurrence runs twice. The settled instant of what
// fires is on disk before its run starts, so a process killed during the run repeats nothing.

#include "Store/AutomationStore.h"

#include "Kit/PluginScope.h"

#include "Base/LocalCalendar.h"

namespace vexo::clockwork {

namespace {

constexpr auto settledAheadLimit = std::chrono::hours(24);

struct Firing {
    UUID automation;
    std::vector<UUID> triggers;
};

}  // namespace

void AutomationStore::schedule() {
    if (alarm_) std::exchange(alarm_, nullptr)->dispose();
    Date current = now();
    base::LocalZone zone;

    const std::vector<Automation>& list = list_.peek();
    // Each automation's due time as the pass found it; those it settles are asked again after.
    std::vector<std::pair<UUID, std::optional<Date>>> planned;
    planned.reserve(list.size());
    std::vector<std::size_t> settle;
    std::vector<Firing> firings;
    for (std::size_t index = 0; index < list.size(); ++index) {
        const Automation& automation = list[index];
        bool ahead = automation.settled > current + settledAheadLimit;
        Date settled = ahead ? current : automation.settled;
        std::optional<Date> due;
        if (ahead) {
            Automation corrected = automation;
            corrected.settled = settled;
            due = corrected.due(zone);
        } else {
            due = automation.due(zone);
        }
        planned.emplace_back(automation.id, due);
        if (ahead) settle.push_back(index);
        if (!due || *due > current) continue;

        if (!ahead) settle.push_back(index);
        Firing firing{automation.id, {}};
        for (const Node& step : automation.nodes) {
            std::optional<Date> at = step.due(settled, zone);
            if (at && *at <= current && current - *at <= grace) firing.triggers.push_back(step.id);
        }
        if (!firing.triggers.empty()) {
            firings.push_back(std::move(firing));
        } else {
            auto late = std::chrono::floor<std::chrono::seconds>(current - *due).count();
            scope_->log("skip", automation.id.toString() + " " + automation.name + ", " + std::to_string(late) + "s late");
        }
    }
    if (!settle.empty()) {
        list_.mutate([&](std::vector<Automation>& automations) {
            for (std::size_t index : settle) {
                automations[index].settled = current;
                planned[index].second = automations[index].due(zone);
            }
        });
        // A run that is about to start is recorded as fired on disk first: a process killed
        // during the run must not find the occurrence (a one-time trigger above all) due again.
        if (firings.empty()) saveSoon();
        else flushNow();
    }

    for (Firing& firing : firings) run(firing.automation, std::move(firing.triggers), true, {});

    // One wake-up at the earliest due time. Runs that began above may have changed the list
    // meanwhile (a run that ends at once is recorded); an automation not planned is asked anew.
    std::optional<Date> next;
    const std::vector<Automation>& after = list_.peek();
    for (std::size_t index = 0; index < after.size(); ++index) {
        bool known = index < planned.size() && planned[index].first == after[index].id;
        std::optional<Date> due = known ? planned[index].second : after[index].due(zone);
        if (due && (!next || *due < *next)) next = due;
    }
    if (!next) return;
    alarm_ = scope_->child("alarm");
    alarm_->at(*next, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->schedule();
    });
}

}  // namespace vexo::clockwork
