// The project page's section registry, the project leads and the scope's section registrar.

#include "Kit/ProjectSections.h"

#include "Kit/PluginScope.h"

#include <algorithm>

namespace vexo {

// Keeps two process-wide registries: the sections of the project page, and a map from projects to
// their lead threads. Plugin scopes add sections under a qualified id and take them out again when
// disposed. Adding or removing a section raises a revision number and then calls the observers.
// The leads are replaced as a whole and can be looked up from either side.
const ui::EnvironmentKey<bool> projectSectionIsColumn("projectSectionIsColumn", [] { return false; });

std::shared_ptr<ProjectSections> ProjectSections::shared() {
    static const std::shared_ptr<ProjectSections> instance = std::make_shared<ProjectSections>();
    return instance;
}

const std::vector<ProjectSection>& ProjectSections::all() const {
    // The value is dropped on purpose: the read touches the revision that changed() sets whenever
    // the list is altered.
    revision_.get();
    return all_;
}

Off ProjectSections::observe(std::function<void()> handler) {
    // A random key lets one handler be removed without touching the others. The returned Off holds
    // the registry weakly, so it does nothing once the registry is gone.
    UUID key = UUID::random();
    observers_.emplace(key, std::move(handler));
    return [weak = weak_from_this(), key] {
        if (auto self = weak.lock()) self->observers_.erase(key);
    };
}

Off ProjectSections::add(ProjectSection section) {
    std::string id = section.id;
    // A section with the same id is replaced, not doubled.
    std::erase_if(all_, [&](const ProjectSection& existing) { return existing.id == id; });
    all_.push_back(std::move(section));
    // Equal orders fall back to the id, so the result doesn't depend on which section was added
    // first.
    std::stable_sort(all_.begin(), all_.end(), [](const ProjectSection& a, const ProjectSection& b) {
        return a.order != b.order ? a.order < b.order : a.id < b.id;
    });
    changed();
    return [weak = weak_from_this(), id] {
        auto self = weak.lock();
        if (!self) return;
        std::erase_if(self->all_, [&](const ProjectSection& existing) { return existing.id == id; });
        self->changed();
    };
}

void ProjectSections::changed() {
    revision_.set(revision_.peek() + 1);
    std::vector<std::function<void()>> handlers;
    // The handlers are copied first, so one that adds or removes observers can't disturb the loop.
    // A handler removed during the round is still called in it.
    for (const auto& [key, handler] : observers_) handlers.push_back(handler);
    for (const auto& handler : handlers) handler();
}

std::shared_ptr<ProjectLeads> ProjectLeads::shared() {
    static const std::shared_ptr<ProjectLeads> instance = std::make_shared<ProjectLeads>();
    return instance;
}

void ProjectLeads::publish(std::map<std::string, std::string> threads) { threads_.set(std::move(threads)); }

std::optional<std::string> ProjectLeads::thread(const std::string& of) const {
    const auto& leads = threads_.get();
    auto found = leads.find(of);
    return found == leads.end() ? std::nullopt : std::optional<std::string>(found->second);
}

bool ProjectLeads::isLead(const std::string& thread) const { return project(thread).has_value(); }

std::optional<std::string> ProjectLeads::project(const std::string& ofLead) const {
    // The map is keyed by project, so this walks through it; a thread leading several projects
    // gives the first in key order.
    for (const auto& [project, thread] : threads_.get())
        if (thread == ofLead) return project;
    return std::nullopt;
}

void PluginScope::projectSection(const std::string& id, std::string title, std::int64_t order,
                                 ProjectSection::Placement placement, std::function<bool(const std::string&)> shows,
                                 std::function<ui::View(const std::string&)> view) {
    onDispose(ProjectSections::shared()->add(
        ProjectSection{qualify(id), std::move(title), order, placement, std::move(shows), std::move(view)}));
}

}  // namespace vexo
