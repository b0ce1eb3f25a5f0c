#pragma once

// A project's coloured tile with the initial of its name, as cards (36 points) and the project
// page's header (48 points) show it, and the colour submenu that changes the project's tint.
// Main thread.

#include "Kit/Projects.h"

#include "UI/Color.h"
#include "UI/View.h"

#include <memory>
#include <string>
#include <string_view>

namespace vexo::workbench {

class ProjectsModel;

// The first character of the name, upper-cased.
std::string initialOf(std::string_view name);

struct ProjectTileStyle {
    double side;
    double radius;
    double fontSize;
};
// A rounded square in the tint colour with the initial over its centre in white.
ui::View projectTile(const std::string& name, const ui::Color& tint, ProjectTileStyle style);

// The submenu "Colour": one item per tint in declaration order, the project's current tint
// checked; choosing one stores it with the host.
struct TintMenu {
    std::shared_ptr<ProjectsModel> model;
    std::string path;

    TintMenu(std::shared_ptr<ProjectsModel> model, std::string path) : model(std::move(model)), path(std::move(path)) {}
    ui::View body() const;
};

}  // namespace vexo::workbench
