// The thread list's view of the model: the filtered threads, their sections, the projects with
// their threads, the filter's placeholder and the list's small operations.

#include "ThreadsModel.h"

#include "Kit/ProjectPatterns.h"

#include "Base/CaseFolding.h"
#include "Base/Collation.h"

#include <algorithm>

namespace vexo::strands {

// Returns copies in the order of threads_, so a caller may move records out of the result, as
// sections() does, without touching the model's own list.
std::vector<ThreadRecord> ThreadsModel::shown() {
    std::vector<ThreadRecord> out;
    for (const ThreadRecord& record : threads_.get())
        if (matches(record)) out.push_back(record);
    return out;
}

// Splits the filtered threads into four groups. The tests run in order and the first that holds
// wins, so a thread whose id is in both openHere_ and running_ is listed under here only, and one
// that passes no test ends up in recent.
ThreadsModel::Sections ThreadsModel::sections() {
    Sections sections;
    const std::set<std::string>& here = openHere_.get();
    const std::set<std::string>& runningHere = running_.get();
    for (ThreadRecord& record : shown()) {
        if (here.contains(record.id)) sections.here.push_back(std::move(record));
        else if (runningHere.contains(record.id)) sections.running.push_back(std::move(record));
        else if (record.live) sections.elsewhere.push_back(std::move(record));
        else sections.recent.push_back(std::move(record));
    }
    return sections;
}

bool ThreadsModel::hasPatterns() {
    projectsRevision_.get();
    return scope_->projects()->patterns().has_value();
}

// Groups all threads, ignoring the filter, which projects() applies afterwards. With patterns a
// thread goes to the closest project for its folder, and is left out when there is none; without
// patterns the folder itself is the key. Threads with no folder are left out either way.
std::map<std::string, std::vector<ThreadRecord>> ThreadsModel::byProject() {
    projectsRevision_.get();
    std::map<std::string, std::vector<ThreadRecord>> grouped;
    const std::vector<ThreadRecord>& all = threads_.get();
    if (scope_->projects()->patterns()) {
        std::vector<std::string> paths;
        // Takes all() rather than shown(), so hidden projects take part in the matching too.
        for (const vexo::Project& project : scope_->projects()->all()) paths.push_back(project.path);
        ProjectPatterns::Index index = ProjectPatterns::index(paths);
        for (const ThreadRecord& record : all) {
            if (!record.folder) continue;
            if (std::optional<std::string> project = ProjectPatterns::closest(*record.folder, index))
                grouped[*project].push_back(record);
        }
    } else {
        // Folders are compared as recorded here, so threads in /a/b and /a/b/c form two groups.
        for (const ThreadRecord& record : all)
            if (record.folder) grouped[*record.folder].push_back(record);
    }
    return grouped;
}

std::vector<ThreadsModel::Project> ThreadsModel::projects() {
    projectsRevision_.get();
    const std::string needle = filter_.get();
    std::map<std::string, std::vector<ThreadRecord>> grouped = byProject();
    std::vector<std::string> candidates;
    // With patterns, a shown project is a candidate even when it has no threads. Without them the
    // candidates are the groups themselves, so each has at least one thread.
    if (scope_->projects()->patterns()) {
        for (const vexo::Project& project : scope_->projects()->shown())
            if (!project.isBase) candidates.push_back(project.path);
    } else {
        for (const auto& [folder, threads] : grouped) candidates.push_back(folder);
    }
    std::vector<Project> listed;
    for (const std::string& folder : candidates) {
        auto found = grouped.find(folder);
        Project project{folder, found == grouped.end() ? std::vector<ThreadRecord>{} : found->second};
        // A name that contains the filter keeps the project with all its threads. Otherwise only
        // the matching threads stay, and a project without any is dropped: with three threads of
        // which one matches, a name hit lists three and a miss lists one.
        if (needle.empty() || base::containsCaseInsensitive(project.name(), needle)) {
            listed.push_back(std::move(project));
            continue;
        }
        std::vector<ThreadRecord> matching;
        for (const ThreadRecord& record : project.threads)
            if (matches(record)) matching.push_back(record);
        if (!matching.empty()) listed.push_back(Project{folder, std::move(matching)});
    }
    // Names that compare equal keep the order of the candidates, so the list doesn't shuffle
    // between calls.
    std::stable_sort(listed.begin(), listed.end(), [](const Project& a, const Project& b) {
        return base::compareCaseInsensitive(a.name(), b.name()) < 0;
    });
    return listed;
}

std::optional<std::string> ThreadsModel::project(const std::string& holding) {
    if (std::optional<vexo::Project> project = scope_->projects()->project(holding)) return project->path;
    return std::nullopt;
}

void ThreadsModel::hide(const std::string& folder) { scope_->projects()->setShown(folder, false); }

bool ThreadsModel::hasHidden() {
    projectsRevision_.get();
    // Held in a local because begin() and end() must come from the same vector.
    std::vector<vexo::Project> all = scope_->projects()->all();
    return std::any_of(all.begin(), all.end(), [&](const vexo::Project& project) { return !scope_->projects()->isShown(project.path); });
}

void ThreadsModel::showHidden() {
    for (const vexo::Project& project : scope_->projects()->all())
        if (!scope_->projects()->isShown(project.path)) scope_->projects()->setShown(project.path, true);
}

std::string ThreadsModel::placeholder() {
    Page current = page_.get();
    projectsRevision_.get();
    const std::vector<ThreadRecord>& all = threads_.get();
    // Adds the plural s for every count but one: "Filter 1 thread", "Filter 0 threads".
    auto counted = [](std::size_t count, std::string_view noun) {
        return "Filter " + std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
    };
    if (current == Page::projects) {
        // Counts what projects() would list with an empty filter, by the same two rules.
        std::size_t count;
        if (scope_->projects()->patterns()) {
            std::vector<vexo::Project> shownProjects = scope_->projects()->shown();
            count = static_cast<std::size_t>(std::count_if(shownProjects.begin(), shownProjects.end(),
                                                           [](const vexo::Project& p) { return !p.isBase; }));
        } else {
            // The set counts a shared folder once: three threads in two folders give "Filter 2
            // projects".
            std::set<std::string> folders;
            for (const ThreadRecord& record : all)
                if (record.folder) folders.insert(*record.folder);
            count = folders.size();
        }
        return counted(count, "project");
    }
    std::optional<std::string> focused = scope_->projects()->focused();
    // Counts from the unfiltered threads, so typing in the filter doesn't change the number.
    std::size_t count = focused ? static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const ThreadRecord& r) {
                                      return ProjectPatterns::holds(*focused, r.folder);
                                  }))
                                : all.size();
    std::string text = counted(count, "thread");
    if (focused) text += " in " + lastPathComponent(*focused);
    return text;
}

// Adding one gives every request a value different from the last, so asking twice in a row still
// changes it.
void ThreadsModel::focusFilter() { filterFocusRequest_.set(filterFocusRequest_.peek() + 1); }

// The selection is stored in every case, but a thread opens only when it is the single one
// selected and no rename is under way. An empty or multiple selection opens nothing.
void ThreadsModel::userSelected(std::set<std::string> ids) {
    selection_.set(ids);
    if (ids.size() == 1 && !renaming_.peek()) open(*ids.begin());
}

}  // namespace vexo::strands
