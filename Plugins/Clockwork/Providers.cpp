// The automations search and the runs timeline.

#include "Providers.h"

#include "Store/AutomationStore.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/Search.h"
#include "Kit/Timeline.h"

namespace vexo::clockwork {

namespace {

// Offers the store's automations to search and their runs to the timeline. The two register
// functions hand the scope callbacks that hold the store weakly; each call locks it, walks the
// automation list and returns plain entries, or none if the store is gone. Both kinds of entry
// open the automation through opener() and name it through shownName().
constexpr const char* automationSymbol = "clock.arrow.circlepath";

// Search matches this name too, so an automation without a name is found as "Untitled".
std::string shownName(const Automation& automation) { return automation.name.empty() ? "Untitled" : automation.name; }

std::function<void()> opener(std::weak_ptr<AutomationStore> weak, UUID id) {
    return [weak = std::move(weak), id] {
        if (auto store = weak.lock()) store->open(id);
    };
}

// The automations whose shown name the query finds, in list order.
rt::Task<std::vector<SearchResult>> searchAutomations(std::weak_ptr<AutomationStore> weak, std::string query) {
    std::vector<SearchResult> results;
    // The task takes its parameters by value because a coroutine can outlive its caller's
    // arguments; the lock keeps the store alive while its list is read.
    auto store = weak.lock();
    if (!store) co_return results;
    for (const Automation& automation : store->list().peek()) {
        if (!searchMatches(query, {shownName(automation)})) continue;
        results.push_back(SearchResult{automation.id.toString(), shownName(automation),
                                       automation.enabled ? std::nullopt : std::optional<std::string>("Off"),
                                       automationSymbol, opener(weak, automation.id)});
    }
    co_return results;
}

TimelineEntry entry(const Automation& automation, const Run& run, Date now, std::weak_ptr<AutomationStore> weak) {
    TimelineEntry entry;
    entry.id = run.id.toString();
    // A run that has not ended is placed at its start; once it ends, its entry moves to the end
    // time.
    entry.date = run.ended.value_or(run.date);
    entry.kind = TimelineEntry::Kind::automation;
    entry.title = shownName(automation);
    switch (run.status()) {
    case Run::State::running:
        entry.state = TimelineEntry::State::running;
        entry.detail = "Running";
        break;
    case Run::State::waiting:
        entry.state = TimelineEntry::State::needsYou;
        entry.detail = "Waiting on you";
        break;
    case Run::State::done:
        entry.state = TimelineEntry::State::done;
        entry.detail = "Finished in " + run.duration(now);
        break;
    case Run::State::failed: {
        entry.state = TimelineEntry::State::failed;
        entry.detail = "Failed";
        // The search goes backwards and stops at the latest failed step, with or without a note.
        // If an earlier step failed with "A" and the last one failed without a note, the detail
        // stays "Failed".
        for (auto step = run.steps.rbegin(); step != run.steps.rend(); ++step) {
            if (step->state != Run::State::failed) continue;
            if (step->note) entry.detail = "Failed: " + *step->note;
            break;
        }
        break;
    }
    }
    entry.symbol = automationSymbol;
    // The first step that has a folder gives the entry its folder; with none the field keeps its
    // default.
    for (const Run::Step& step : run.steps) {
        if (!step.folder) continue;
        entry.folder = step.folder;
        break;
    }
    // The key is the automation's id, so all runs of one automation carry the same episode key.
    entry.episode = TimelineEntry::Episode(automation.id.toString(), {});
    entry.open = opener(std::move(weak), automation.id);
    return entry;
}

// Entries come out grouped by automation in list order, each group in stored order; nothing is
// sorted by date here. The cut-off uses the same date as the entry, so a run from 10:00 to 10:20
// is included for a `since` of 10:10.
rt::Task<std::vector<TimelineEntry>> runEntries(std::weak_ptr<AutomationStore> weak, Date since) {
    std::vector<TimelineEntry> entries;
    auto store = weak.lock();
    if (!store) co_return entries;
    Date now = MainThread::loop().clock().wallNow();
    const std::map<UUID, std::vector<Run>>& runs = store->runs().peek();
    for (const Automation& automation : store->list().peek()) {
        auto found = runs.find(automation.id);
        if (found == runs.end()) continue;
        for (const Run& run : found->second)
            if (run.ended.value_or(run.date) >= since) entries.push_back(entry(automation, run, now, weak));
    }
    co_return entries;
}

}  // namespace

void registerSearch(PluginScope& scope, std::weak_ptr<AutomationStore> store) {
    scope.searchProvider("automations", "Automations", 20,
                         [store](std::string query) { return searchAutomations(store, std::move(query)); });
}

void registerTimeline(PluginScope& scope, std::weak_ptr<AutomationStore> store) {
    scope.timelineProvider("runs", [store](Date since) { return runEntries(store, since); });
}

}  // namespace vexo::clockwork
