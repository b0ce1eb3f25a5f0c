#pragma once

// One cell of the Projects page grid: the project's tile, name and folder, how many of its threads
// need the user or run (or when it was last active), and its branch with the number of changed
// files. A click enters the project; the context menu opens it, starts a thread in it, changes its
// colour, reveals its folder or hides it. `CardEdge` draws the border and shadow that follow the
// hover state and the tint. Main thread.

#include "Kit/Appearance.h"
#include "Kit/Projects.h"

#include "UI/Color.h"
#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>

namespace vexo::workbench {

class ProjectsModel;

struct ProjectCard {
    std::shared_ptr<ProjectsModel> model;
    Project project;
    ui::State<bool> hover{false};

    ProjectCard(std::shared_ptr<ProjectsModel> model, Project project) : model(std::move(model)), project(std::move(project)) {}
    ui::View body() const;
    // The card's context menu items, in order.
    std::vector<ui::View> menu() const;
};

// The card's border and shadow on a rounded rectangle of the theme's card radius.
ui::View cardEdge(ui::View content, bool hover, const ui::Color& tint, const Appearance& appearance);

// A short relative text for a date: "just now", then minutes, hours, days and weeks ago.
std::string ago(Date date, Date now);

}  // namespace vexo::workbench
