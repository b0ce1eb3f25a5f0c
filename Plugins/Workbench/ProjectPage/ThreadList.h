#pragma once

// The thread lists of a project page's "Needs you", "Running" and "Recent threads" sections: a card
// of at most `limit` rows in the given order, each showing what the thread does, its title and a
// detail line, and opening the thread when clicked. Main thread.

#include "Kit/Sessions.h"
#include "Kit/Threads.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::workbench {

class ProjectsModel;

struct ThreadRow {
    std::shared_ptr<ProjectsModel> model;
    ThreadSummary thread;
    ui::State<bool> hover{false};

    ThreadRow(std::shared_ptr<ProjectsModel> model, ThreadSummary thread)
        : model(std::move(model)), thread(std::move(thread)) {}
    ui::View body() const;
    // The detail line for the thread's activity: the activity word, the sub-folder within the shown
    // project, and the agent when it is not Claude Code, joined by " · ".
    std::string detail(const std::optional<SessionActivity>& activity) const;
};

struct ThreadList {
    static constexpr std::size_t defaultLimit = 12;

    std::shared_ptr<ProjectsModel> model;
    std::vector<ThreadSummary> threads;
    std::size_t limit;

    ThreadList(std::shared_ptr<ProjectsModel> model, std::vector<ThreadSummary> threads,
               std::size_t limit = defaultLimit)
        : model(std::move(model)), threads(std::move(threads)), limit(limit) {}
    ui::View body() const;
};

}  // namespace vexo::workbench
