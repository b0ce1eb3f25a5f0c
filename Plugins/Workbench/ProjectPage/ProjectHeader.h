#pragma once

// The header of a project page: the project's tile, name and folder, chips for its branch, its
// uncommitted changes and its production site, and the actions beside them (a terminal in the
// folder, the folder in the file manager, and the "More" menu with a new thread, a deploy, the
// path copied, the colour and the way back to all projects). It reads the facts the model read
// with documents, and the hosting side when there is one. Main thread.

#include "ProjectFacts.h"

#include "UI/View.h"

#include <memory>
#include <string>
#include <vector>

namespace vexo::workbench {

class ProjectsModel;

struct ProjectHeader {
    std::shared_ptr<ProjectsModel> model;
    std::string path;

    ProjectHeader(std::shared_ptr<ProjectsModel> model, std::string path) : model(std::move(model)), path(std::move(path)) {}
    ui::View body() const;
    // The branch chip: a menu shown from a chip with the branch and its ahead and behind counts.
    ui::View branchChip(const std::string& branch, const ProjectFacts& facts) const;
    // The items of the "More" menu.
    std::vector<ui::View> moreItems() const;
};

// The branch chip's title: the branch, then " ↑" and the count ahead, " ↓" and the count behind
// when they are 1 or more.
std::string branchTitle(const std::string& branch, const ProjectFacts& facts);
// "1 commit ahead of its upstream", "13 commits behind its upstream".
std::string commitCount(std::int64_t count, const std::string& where);

}  // namespace vexo::workbench
