#pragma once

// What the project views show of the host's flat lists of agent threads and live sessions: the
// threads of each project, the one activity that counts for a thread, the three attention lists of
// a project ("Needs you", "Running", "Recent threads"), its last activity and lead thread, and the
// filtered, ordered list of the Projects page. Derived on every read from the model and the host;
// the grouping is kept between reads while its inputs (the model's revision and page, the focused
// project, the lead registry) stay the same, and the threads standing for just-started sessions
// take the moment of each read. Part of ProjectsModel, which owns it. Main thread.

#include "Kit/Forward.h"
#include "Kit/Projects.h"
#include "Kit/Sessions.h"
#include "Kit/Threads.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexo::workbench {

class ProjectsModel;

class ProjectAttention {
public:
    explicit ProjectAttention(ProjectsModel& model) : model_(model) {}
    ProjectAttention(const ProjectAttention&) = delete;
    ProjectAttention& operator=(const ProjectAttention&) = delete;

    // Project folder path (as the project list spells it) to its threads, in the order gathered:
    // threads for live sessions not yet published first, then the published list's order. Lead
    // threads, threads without a folder and threads outside every project are left out.
    const std::map<std::string, std::vector<ThreadSummary>>& threadsByProject();
    // The live activity and the published one merged: any blocked first, then working, else the
    // first present (the live one before the published one).
    std::optional<SessionActivity> activity(const ThreadSummary& thread) const;
    // Blocked threads without a waiting review card.
    std::vector<ThreadSummary> needsYou(const std::string& in);
    std::vector<ThreadSummary> running(const std::string& in);
    // Neither blocked nor working.
    std::vector<ThreadSummary> recent(const std::string& in);
    // The date of the project's first thread.
    std::optional<Date> lastActive(const std::string& path);
    std::optional<ThreadSummary> leadThread(const std::string& path);
    // Changes whenever the lead thread's date or activity changes; empty without a lead.
    std::string leadMark(const std::string& path);
    // The Projects page's cards: the shown projects narrowed by the query and the filter, in the
    // order of the sort.
    std::vector<Project> shown();

private:
    struct Inputs {
        std::int64_t revision = 0;
        std::optional<std::string> page;
        std::optional<std::string> focused;
        std::map<std::string, std::string> leads;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    void group(Inputs inputs);
    const std::vector<ThreadSummary>& threads(const std::string& in);

    ProjectsModel& model_;
    std::optional<Inputs> inputs_;
    std::map<std::string, std::vector<ThreadSummary>> groups_;
    // Where the threads of just-started sessions stand: their project and position.
    std::vector<std::pair<std::string, std::size_t>> provisional_;
    // The published threads that lead a project (kept out of the groups), by id.
    std::map<std::string, ThreadSummary> leadThreads_;
};

}  // namespace vexo::workbench
