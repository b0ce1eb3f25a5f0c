#pragma once

// The "Docs" section of a project page: the documents of the main branch grouped by folder, one
// card per folder under the line "On " and the branch, each row opening its document rendered
// (from the working copy or an extraction of the main branch, DocExtraction.h). Main thread.

#include "ProjectFacts.h"

#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexo::workbench {

class ProjectsModel;

struct DocRow {
    ProjectFacts::Doc doc;
    std::function<void()> open;
    ui::State<bool> hover{false};

    DocRow(ProjectFacts::Doc doc, std::function<void()> open) : doc(std::move(doc)), open(std::move(open)) {}
    ui::View body() const;
};

struct DocList {
    std::shared_ptr<ProjectsModel> model;
    std::string path;

    DocList(std::shared_ptr<ProjectsModel> model, std::string path) : model(std::move(model)), path(std::move(path)) {}
    ui::View body() const;
    // Opens the document listed from `branch` while `current` is checked out.
    void open(const ProjectFacts::Doc& doc, const std::optional<std::string>& branch,
              const std::optional<std::string>& current) const;
};

// The documents grouped by folder (the empty key for those at the top), keys in the file manager's
// order with the empty key first; documents keep their order within a group.
std::vector<std::pair<std::string, std::vector<ProjectFacts::Doc>>> docGroups(const std::vector<ProjectFacts::Doc>& docs);

}  // namespace vexo::workbench
