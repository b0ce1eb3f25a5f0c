#pragma once

// The settings pane "shown": every project with a checkbox that shows or hides it on the Projects
// page and in the project switcher, a filter by name, buttons that show or hide every listed
// project, the switch that shows projects as they appear, and how many are shown. Writes straight
// through to the host's projects service. Main thread.

#include "Kit/Projects.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <string>
#include <vector>

namespace vexo::workbench {

class ProjectsModel;

struct ShownPane {
    std::shared_ptr<ProjectsModel> model;
    ui::State<std::string> filter;

    explicit ShownPane(std::shared_ptr<ProjectsModel> model) : model(std::move(model)) {}
    ui::View body() const;

    // The projects listed: all of them, or those whose name holds the filter (letter case ignored).
    std::vector<Project> listed() const;
};

}  // namespace vexo::workbench
