#pragma once

// The Projects page: the shown projects as a lazily built grid of cards (columns of 250 to 360
// points), under a header with the title, the "All" and "Active" filter tabs, a search control, a
// sort menu and a "New project" button; an empty state when no card is shown. It asks the facts
// store for the facts of every listed project when it appears and whenever that list of folders
// changes, and presents the New Project sheet while the model is creating one (and the hosting side
// is there). Everything it shows lives on the model; it keeps only the search field's focus and the
// folder list it last asked facts for. Main thread.

#include "Kit/Projects.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <string>
#include <vector>

namespace vexo::workbench {

class ProjectsModel;

struct ProjectIndexView {
    std::shared_ptr<ProjectsModel> model;
    ui::State<bool> searchFocused{false};
    ui::State<std::vector<std::string>> requested;

    explicit ProjectIndexView(std::shared_ptr<ProjectsModel> model) : model(std::move(model)) {}
    ui::View body() const;

private:
    ui::View trailing() const;
    ui::View searchField() const;
    ui::View grid(const std::vector<vexo::Project>& shown) const;
    ui::View emptyState() const;
    // Asks the facts store for the folders, when they differ from those asked for last.
    void requestFacts(std::vector<std::string> paths) const;
};

}  // namespace vexo::workbench
