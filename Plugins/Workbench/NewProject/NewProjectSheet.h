#pragma once

// The New Project sheet: a name checked as it is typed, the folder it goes into, and, while signed
// in to Forgely, the repository's visibility with a preview of where the repository and its site
// will be; signed out, a way to sign in. Create hands the request to the hosting side and opens
// the new project's page; a failure stays on the sheet. Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::workbench {

class Hosting;
class ProjectsModel;

struct NewProjectSheet {
    // Where the hosting service publishes sites; only the preview names it.
    static constexpr std::string_view pagesDomain = "forgely.page";

    std::shared_ptr<ProjectsModel> model;
    std::shared_ptr<Hosting> hosting;
    std::function<void()> close;
    ui::State<std::string> name;
    ui::State<std::string> parent;
    ui::State<bool> isPublic{false};
    ui::State<std::optional<std::string>> failure;

    NewProjectSheet(std::shared_ptr<ProjectsModel> model, std::shared_ptr<Hosting> hosting, std::function<void()> close);
    ui::View body() const;

    // Whether something is at the folder the name would make.
    bool exists() const;
    // Whether Create may run now.
    bool ready() const;
    // Makes the project, then closes the sheet and opens the project's page; a failure is shown.
    void start() const;
    // Lets the person choose the folder the project goes into.
    void choose() const;

private:
    ui::View signInRow() const;
};

}  // namespace vexo::workbench
