// Grouping threads by project, merging activities, the attention lists and the project order.

#include "ProjectAttention.h"

#include "ProjectsModel.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/ProjectPatterns.h"
#include "Kit/ProjectSections.h"

#include "Base/CaseFolding.h"
#include "Base/Collation.h"
#include "Base/TextCase.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <unordered_set>

namespace vexo::workbench {

namespace {

// Sorts the host's threads into projects and answers the views' questions from that grouping.
// Reads pass through threadsByProject, which calls group when its inputs differ from the last
// ones; group refills the thread lists, the provisional positions and the lead threads together,
// so they always describe the same moment. The three attention lists divide a project's threads by
// their merged activity, and shown uses those lists to filter and the first thread's date to sort.
// References handed out point into the kept groups and hold only until the next regrouping.
bool isBlocked(const std::optional<SessionActivity>& activity) {
    return activity && activity->state() == SessionActivity::State::blocked;
}
bool isWorking(const std::optional<SessionActivity>& activity) {
    return activity && activity->state() == SessionActivity::State::working;
}

// The kind is part of the text, so that going from one kind of block to another also changes the
// lead mark.
std::string activityText(const std::optional<SessionActivity>& activity) {
    if (!activity) return "none";
    switch (activity->state()) {
    case SessionActivity::State::working: return "working";
    case SessionActivity::State::idle: return "idle";
    case SessionActivity::State::ended: return "ended";
    case SessionActivity::State::blocked: return "blocked(" + activity->kind().value_or("") + ")";
    }
    return "none";
}

}  // namespace

const std::map<std::string, std::vector<ThreadSummary>>& ProjectAttention::threadsByProject() {
    // Published threads and live sessions are not compared here. A change in them has to raise the
    // model's revision, or the old groups are served again.
    Inputs inputs{model_.revision.get(), model_.page.get(), model_.projects()->focused(),
                  ProjectLeads::shared()->threads()};
    if (inputs_ != inputs) group(std::move(inputs));
    if (!provisional_.empty()) {
        // One moment is read for all of them, so just-started threads carry equal dates within a
        // read.
        Date now = MainThread::loop().clock().wallNow();
        for (const auto& [path, index] : provisional_) groups_[path][index].updated = now;
    }
    return groups_;
}

void ProjectAttention::group(Inputs inputs) {
    groups_.clear();
    provisional_.clear();
    leadThreads_.clear();
    auto projects = model_.projects();
    std::vector<std::string> roots;
    for (const Project& project : projects->all()) roots.push_back(project.path);
    // The focused project and the open page may lie outside the project list; adding them lets
    // their threads be grouped too.
    if (inputs.focused) roots.push_back(*inputs.focused);
    if (inputs.page) roots.push_back(*inputs.page);
    ProjectPatterns::Index index = ProjectPatterns::index(roots);

    std::vector<ThreadSummary> published = model_.scope().threads()->all();
    std::unordered_set<std::string> publishedIDs;
    for (const ThreadSummary& thread : published) publishedIDs.insert(thread.id);
    std::unordered_set<std::string> leads;
    for (const auto& [project, thread] : inputs.leads) leads.insert(thread);

    // The position is noted before the thread is appended, so it is the list's size at that point:
    // 0 for the first, 1 for the second. Lists only grow while grouping, which keeps these
    // positions right until the next one.
    auto place = [&](ThreadSummary thread, bool isProvisional) {
        if (leads.contains(thread.id) || !thread.folder) return;
        std::optional<std::string> root = ProjectPatterns::closest(*thread.folder, index);
        if (!root) return;
        auto& list = groups_[*root];
        if (isProvisional) provisional_.emplace_back(*root, list.size());
        list.push_back(std::move(thread));
    };
    // A session gives way to its published thread as soon as one with the same id exists, so no
    // thread is listed twice. The empty date is a placeholder that threadsByProject overwrites
    // before returning.
    for (const SessionInfo& session : model_.liveSessions()) {
        if (publishedIDs.contains(session.id.rawValue) || session.activity.state() == SessionActivity::State::ended)
            continue;
        place(ThreadSummary{session.id.rawValue, session.agent.value_or(""), "New thread", session.folder, Date{},
                            std::nullopt, session.activity},
              true);
    }
    // Moved, not copied: the list can hold thousands of threads.
    for (ThreadSummary& thread : published) {
        // place drops leads as well, which matters for live sessions: a lead not yet published is
        // in neither the groups nor the lead threads.
        if (leads.contains(thread.id)) leadThreads_.emplace(thread.id, std::move(thread));
        else place(std::move(thread), false);
    }
    // Moved only now, because the roots and leads above are still read from it.
    inputs_ = std::move(inputs);
}

// Live idle with published blocked gives blocked; live ended with published working gives working.
// The working result is a fresh value, without details from either side.
std::optional<SessionActivity> ProjectAttention::activity(const ThreadSummary& thread) const {
    std::optional<SessionActivity> live;
    if (auto found = model_.liveActivity().find(thread.id); found != model_.liveActivity().end()) live = found->second;
    const std::optional<SessionActivity>& published = thread.activity;
    if (isBlocked(live)) return live;
    if (isBlocked(published)) return published;
    if (isWorking(live) || isWorking(published)) return SessionActivity::working();
    return live ? live : published;
}

const std::vector<ThreadSummary>& ProjectAttention::threads(const std::string& in) {
    // Gives unknown paths something lasting to refer to, and spares the groups an empty entry for
    // each path asked about.
    static const std::vector<ThreadSummary> none;
    const auto& groups = threadsByProject();
    auto found = groups.find(in);
    return found == groups.end() ? none : found->second;
}

std::vector<ThreadSummary> ProjectAttention::needsYou(const std::string& in) {
    const std::vector<ThreadSummary>& list = threads(in);
    const std::set<std::string>& cards = model_.scope().threadsWithCards();
    std::vector<ThreadSummary> out;
    for (const ThreadSummary& thread : list)
        if (isBlocked(activity(thread)) && !cards.contains(thread.id)) out.push_back(thread);
    return out;
}

std::vector<ThreadSummary> ProjectAttention::running(const std::string& in) {
    std::vector<ThreadSummary> out;
    for (const ThreadSummary& thread : threads(in))
        if (isWorking(activity(thread))) out.push_back(thread);
    return out;
}

std::vector<ThreadSummary> ProjectAttention::recent(const std::string& in) {
    std::vector<ThreadSummary> out;
    for (const ThreadSummary& thread : threads(in)) {
        auto merged = activity(thread);
        if (!isBlocked(merged) && !isWorking(merged)) out.push_back(thread);
    }
    return out;
}

std::optional<Date> ProjectAttention::lastActive(const std::string& path) {
    const std::vector<ThreadSummary>& list = threads(path);
    if (list.empty()) return std::nullopt;
    // Takes the first thread's date without looking for the latest. Just-started sessions stand
    // first, so a project with one counts as active now.
    return list.front().updated;
}

std::optional<ThreadSummary> ProjectAttention::leadThread(const std::string& path) {
    threadsByProject();  // brings the lead threads up to date and reads the revision
    std::optional<std::string> lead = ProjectLeads::shared()->thread(path);
    if (!lead) return std::nullopt;
    // The registry may name a thread that isn't published; that gives no lead thread.
    auto found = leadThreads_.find(*lead);
    if (found == leadThreads_.end()) return std::nullopt;
    return found->second;
}

std::string ProjectAttention::leadMark(const std::string& path) {
    std::optional<ThreadSummary> lead = leadThread(path);
    if (!lead) return "";
    double seconds = std::chrono::duration<double>(lead->updated.time_since_epoch()).count();
    char stamp[48];
    // Six decimals let changes within one second show: 1.5 seconds and an idle lead give "1.500000
    // idle".
    std::snprintf(stamp, sizeof stamp, "%.6f", seconds);
    return std::string(stamp) + " " + activityText(activity(*lead));
}

std::vector<Project> ProjectAttention::shown() {
    std::string_view query = base::trimHorizontalSpace(model_.query.get());
    std::vector<Project> list;
    for (Project& project : model_.all())
        if (query.empty() || base::containsCaseInsensitive(project.name(), query) ||
            base::containsCaseInsensitive(project.path, query))
            list.push_back(std::move(project));
    // A project whose blocked threads all have cards, with none working, counts as inactive here.
    if (model_.filter.get() == ProjectsModel::Filter::active)
        std::erase_if(list, [this](const Project& project) {
            return needsYou(project.path).empty() && running(project.path).empty();
        });
    // Name and date are worked out once per project, so that comparisons while sorting don't
    // repeat the lookups.
    struct Entry {
        Project project;
        std::string name;
        Date last;
    };
    std::vector<Entry> entries;
    entries.reserve(list.size());
    ProjectsModel::Sort sort = model_.sort();
    for (Project& project : list) {
        // The smallest date stands for no threads and puts such projects last: dates 10, none and
        // 30 come out as 30, 10, none.
        Date last = sort == ProjectsModel::Sort::recent ? lastActive(project.path).value_or(Date::min()) : Date::min();
        // Read before the project is moved into its entry on the next line.
        std::string name = project.name();
        entries.push_back({std::move(project), std::move(name), last});
    }
    // Equal dates fall back to the name, and equal names keep the order they came in.
    std::stable_sort(entries.begin(), entries.end(), [sort](const Entry& a, const Entry& b) {
        if (sort == ProjectsModel::Sort::recent && a.last != b.last) return a.last > b.last;
        return base::compareStandard(a.name, b.name) < 0;
    });
    std::vector<Project> out;
    out.reserve(entries.size());
    for (Entry& entry : entries) out.push_back(std::move(entry.project));
    return out;
}

}  // namespace vexo::workbench
