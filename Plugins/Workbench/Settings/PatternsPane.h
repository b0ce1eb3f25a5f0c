#pragma once

// The settings pane "patterns": the host's project folder patterns, each with how many folders it
// matches and a button that removes it; a field that adds a typed pattern or one made from a folder
// chosen in an open panel; and a line that explains patterns. Writes straight through to the host's
// projects service. Main thread.

#include "UI/View.h"

#include <memory>
#include <string>

namespace vexo::workbench {

class ProjectsModel;

struct PatternsPane {
    std::shared_ptr<ProjectsModel> model;

    explicit PatternsPane(std::shared_ptr<ProjectsModel> model) : model(std::move(model)) {}
    ui::View body() const;

    // Adds the typed pattern, trimmed, unless it is empty; clears the field once added or already there.
    void add() const;
    // Fills the field with the pattern of every folder in a folder the person chooses.
    void choose() const;
    // "1 project" or "Not found" for a plain folder; "No projects", "1 project" or "N projects" for
    // a wildcard pattern.
    static std::string count(const std::string& pattern);
};

}  // namespace vexo::workbench
