#pragma once

// The project page. `ProjectPageHost` is the view of the hidden page "projects.project": it shows
// the model's page folder, else the focused project, as a `ProjectPageView` made anew for each
// folder. `ProjectPageView` lays out the header and the sections of the shared registry that show
// for the folder: split into a scrolling main column and a side card when the page is at least 980
// points wide and some shown section asks for the side, else stacked in one scrolling column. In
// the stacked layout the page follows the lead conversation ("chat.lead"): it scrolls to the end of
// it as it grows while the lead works or within 4 seconds of its mark changing, animated when the
// mark changes, and 0.3 seconds after the layout appears. Main thread.

#include "Kit/ProjectSections.h"

#include "UI/Scrolling.h"
#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::workbench {

class ProjectsModel;

struct ProjectPageView {
    static constexpr double splitWidth = 980;
    static constexpr double mainWidth = 760;
    static constexpr std::string_view leadSection = "chat.lead";
    static constexpr std::string_view leadEnd = "lead-end";

    std::shared_ptr<ProjectsModel> model;
    std::string path;
    ui::State<Date> lastLeadChange{Date::min()};
    ui::State<std::optional<std::string>> lastLeadMark;
    ui::State<ui::ScrollPosition> scroll;

    ProjectPageView(std::shared_ptr<ProjectsModel> model, std::string path) : model(std::move(model)), path(std::move(path)) {}
    ui::View body() const;

    // The width of the side card for a page width.
    static double sideWidth(double width);
    ui::View split(const std::vector<ProjectSection>& main, const std::vector<ProjectSection>& side, double width) const;
    ui::View stacked(const std::vector<ProjectSection>& sections) const;
    static ui::View sectionTitle(const ProjectSection& section);
    bool leadIsTalking() const;

private:
    ui::View column(const std::vector<ProjectSection>& sections, bool followsLead) const;
    void followLead(bool animated) const;
    void markSeen(const std::string& mark) const;
};

struct ProjectPageHost {
    std::shared_ptr<ProjectsModel> model;

    explicit ProjectPageHost(std::shared_ptr<ProjectsModel> model) : model(std::move(model)) {}
    ui::View body() const;
};

}  // namespace vexo::workbench
