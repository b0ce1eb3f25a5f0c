// The store's start-up, what it follows of the host, its disposal, and its queries.

#include "Store/AutomationStore.h"

#include "Store/FileWriter.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/ProjectPatterns.h"
#include "Kit/Projects.h"

#include <algorithm>

namespace vexo::clockwork {

// Brings the store up, keeps it in step with the host and answers queries on what it holds.
// Start-up loads the automations, takes over migrated runs, has the other run files read, and then
// schedules and subscribes to agents, projects, settings and the clock. The callbacks hold weak
// pointers, so a subscription neither keeps the store alive nor reaches a destroyed one. Disposal
// cancels the runners and then flushes.
std::string AutomationStore::Editing::id() const { return automation ? automation->toString() : "new"; }

// Construction and start are separate because weak_from_this is empty until a shared pointer owns
// the object; started from the constructor, the callbacks would have nothing to lock.
std::shared_ptr<AutomationStore> AutomationStore::make(std::shared_ptr<PluginScope> scope, Makers makers) {
    auto store = std::make_shared<AutomationStore>(Key{}, std::move(scope), std::move(makers));
    store->start();
    return store;
}

AutomationStore::AutomationStore(Key, std::shared_ptr<PluginScope> scope, Makers makers)
    : scope_(std::move(scope)), makers_(std::move(makers)) {}

// Defined here, where FileWriter is a complete type, as destroying the owned writer requires.
AutomationStore::~AutomationStore() = default;

void AutomationStore::start() {
    std::weak_ptr<AutomationStore> weak = weak_from_this();
    writer_ = std::make_unique<FileWriter>(MainThread::loop().poster(), [weak](const std::string& message) {
        if (auto self = weak.lock()) self->scope_->log("save.failed", message);
    });
    if (std::optional<URL> folder = scope_->dataFolder()) {
        std::filesystem::path path = folder->filePath();
        // A path that ends in a separator has no file name, so its parent is the same folder
        // without the separator: "/data/clock/" becomes "/data/clock". A root, which has no such
        // parent name, is not cut down further.
        folder_ = path.has_filename() || !path.has_parent_path() ? path : path.parent_path();
    }
    load();

    std::map<UUID, std::vector<Run>> migrated = migrateScheduled();
    std::vector<UUID> unread;
    // Automations with migrated runs already have them in memory, so only the others are read from
    // their files.
    for (const Automation& automation : list_.peek())
        if (!migrated.contains(automation.id)) unread.push_back(automation.id);
    // This replaces the whole map, so it has to come before the reading; afterwards it would drop
    // any runs the reading had put in.
    runs_.set(std::move(migrated));
    if (folder_) readRunFiles(std::move(unread));

    if (makers_.feeds) feeds_ = makers_.feeds(scope_, weak);
    schedule();
    listProjects();
    follow();
    scope_->onDispose([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Copies: a cancelled runner reports its end, which may change the map.
        std::map<UUID, std::shared_ptr<Runner>> runners = self->runners_.peek();
        for (const auto& [id, runner] : runners) runner->cancel();
        // Flushed last, so that changes made by the ending runners can still be part of the final
        // write.
        self->flushNow();
    });
}

void AutomationStore::follow() {
    std::weak_ptr<AutomationStore> weak = weak_from_this();
    // The present agents, and below the focused project, are taken over at once, so the store does
    // not wait for a first change to know them.
    agents_.set(scope_->sessions()->agents());
    scope_->onAgentsChange([weak](const std::vector<AgentInfo>& agents) {
        if (auto self = weak.lock()) self->agents_.set(agents);
    });
    entered_.set(scope_->projects()->focused());
    scope_->onProjectsChange([weak] {
        auto self = weak.lock();
        if (!self) return;
        std::optional<std::string> focused = self->scope_->projects()->focused();
        // Changes that leave the focus where it was stop here. Otherwise any project change would
        // switch off the view of all projects, which only a move of the focus should do.
        if (focused == self->entered_.peek()) return;
        self->entered_.set(std::move(focused));
        self->allProjects_.set(false);
    });
    scope_->settings()->onChange("projectFolders", [weak] {
        if (auto self = weak.lock()) self->listProjects();
    });
    // A wall clock set back would leave the alarm waiting for a time already dealt with.
    scope_->onClockChange([weak] {
        if (auto self = weak.lock()) self->schedule();
    });
}

void AutomationStore::setMode(const UUID& automation, DetailMode mode) {
    modes_.update([&](std::map<UUID, DetailMode>& modes) { modes[automation] = mode; });
}

void AutomationStore::replaceRunsForTesting(const UUID& automation, std::vector<Run> runs) {
    runs_.update([&](std::map<UUID, std::vector<Run>>& all) { all[automation] = std::move(runs); });
}

void AutomationStore::setFocus(const UUID& automation, std::optional<UUID> step) {
    focus_.update([&](std::map<UUID, UUID>& focus) {
        // The map has no value for "no step", so clearing the focus removes the entry.
        if (step) focus[automation] = *step;
        else focus.erase(automation);
    });
}

std::optional<Automation> AutomationStore::automation(const UUID& id) const {
    for (const Automation& automation : list_.get())
        if (automation.id == id) return automation;
    return std::nullopt;
}

// Nothing means no limit to one project, either because all projects are shown or because none is
// focused.
std::optional<std::string> AutomationStore::scopedProject() const {
    if (allProjects_.get()) return std::nullopt;
    return entered_.get();
}

std::optional<std::string> AutomationStore::enteredName() const {
    const std::optional<std::string>& path = entered_.get();
    if (!path) return std::nullopt;
    // A path the host has no project for is still named, by its last component: "/work/site" gives
    // "site".
    if (std::optional<Project> project = scope_->projects()->project(path)) return project->name();
    return lastPathComponent(*path);
}

// One folder step whose path pattern holds the project is enough; an automation without folder
// steps works in no project.
bool AutomationStore::works(const Automation& automation, const std::string& project) const {
    return std::ranges::any_of(automation.nodes, [&](const Node& step) {
        return step.kind == NodeKind::folder && ProjectPatterns::holds(project, step.text("path"));
    });
}

// Splits the setting at commas, trims blanks around each piece and skips empty ones: "/a, ,/b c"
// gives "/a" and "/b c".
std::vector<std::string> AutomationStore::projectRoots(PluginScope& scope) {
    std::string setting = scope.settings()->string("projectFolders").value_or("");
    std::vector<std::string> roots;
    std::size_t start = 0;
    while (start <= setting.size()) {
        // Without a further comma the piece ends at the end of the text. For "a, b", of size 4,
        // the start goes 0, 2, 5, and 5 ends the loop.
        std::size_t comma = std::min(setting.find(',', start), setting.size());
        std::string_view piece = std::string_view(setting).substr(start, comma - start);
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
        if (!piece.empty()) roots.emplace_back(piece);
        start = comma + 1;
    }
    return roots;
}

Date AutomationStore::now() const { return MainThread::loop().clock().wallNow(); }

}  // namespace vexo::clockwork
