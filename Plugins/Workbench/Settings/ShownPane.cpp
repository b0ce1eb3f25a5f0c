// The shown-projects pane: the filter, the bulk buttons, a checkbox per project and the totals.

#include "Settings/ShownPane.h"

#include "ProjectsModel.h"

#include "Base/CaseFolding.h"
#include "UI/Controls.h"
#include "UI/Views.h"

#include <algorithm>
#include <map>

namespace vexo::workbench {

using namespace ui;

// Draws the pane from the model's projects and writes each change straight to the projects
// service. listed() narrows the projects by the filter text; body() uses that narrowed list for
// the rows and the bulk buttons, but the whole list for the field's hint, the name counts and the
// total. The switches read their value back from the service, so the filter text is the only state
// the pane itself holds.
std::vector<Project> ShownPane::listed() const {
    std::vector<Project> every = model->every();
    const std::string& text = filter.get();
    if (text.empty()) return every;
    std::erase_if(every, [&text](const Project& project) { return !base::containsCaseInsensitive(project.name(), text); });
    return every;
}

View ShownPane::body() const {
    auto model = this->model;
    std::vector<Project> every = model->every();
    std::vector<Project> shownProjects = listed();
    bool filtering = !filter.get().empty();
    std::map<std::string, int> names;
    // Two projects both named "app" give a count of 2, and each of their rows then also shows its
    // parent folder to tell them apart.
    for (const Project& project : every) ++names[project.name()];
    const auto& threads = model->threadsByProject();
    Color tertiary = Color::system(SystemColor::tertiaryLabel);

    // Holds the list by value, so a press acts on the rows as they stood when this view was built.
    // Projects hidden by the filter are left as they are.
    auto setAll = [model, shownProjects](bool shown) {
        for (const Project& project : shownProjects) model->projects()->setShown(project.path, shown);
    };
    std::vector<View> items{
        Text("Choose the projects the Projects page and the project switcher show.")
            .font(Font::system(10))
            .foreground(Color::system(SystemColor::secondaryLabel))
            .id("intro"),
        HStack({TextField("Filter " + std::to_string(every.size()) + " projects", filter.binding()).accessibilityLabel("Filter"),
                Button(filtering ? "Show Matching" : "Show All", [setAll] { setAll(true); }),
                Button(filtering ? "Hide Matching" : "Show None", [setAll] { setAll(false); })})
            .id("filter"),
    };
    for (const Project& project : shownProjects) {
        std::vector<View> label{Text(project.name() + (project.isBase ? " (the folder itself)" : ""))};
        if (names[project.name()] > 1) {
            std::string path = project.path;
            std::size_t slash = path.rfind('/');
            // Cuts the last component off: "/work/app" gives "/work". For "/app" the slash is at
            // 0, and the minimum of 1 keeps "/" instead of an empty text.
            label.push_back(Text(ProjectsModel::tilde(slash == std::string::npos ? path : path.substr(0, std::max<std::size_t>(slash, 1))))
                                .foreground(tertiary));
        }
        label.push_back(Spacer());
        // A project missing from the map gets no thread label at all, not "0 threads".
        if (auto found = threads.find(project.path); found != threads.end())
            label.push_back(Text(found->second.size() == 1 ? "1 thread" : std::to_string(found->second.size()) + " threads")
                                .foreground(tertiary));
        std::string path = project.path;
        Binding<bool> isShown(
            [model, path] {
                // The value is dropped: what the checkbox shows comes from the service, asked anew
                // at each read.
                model->revision.get();
                return model->projects()->isShown(path);
            },
            [model, path](bool shown) { model->projects()->setShown(path, shown); });
        // The path serves as the id because names can repeat within the list.
        items.push_back(View(Toggle(HStack(std::move(label)), isShown)).toggleStyle(ToggleStyle::checkbox).id(path));
    }
    Binding<bool> showsNew(
        [model] {
            model->revision.get();
            return model->projects()->showsNew();
        },
        [model](bool shows) { model->projects()->setShowsNew(shows); });
    // A pattern's own folder is listed but is no project of its own: counted on neither side, so
    // every project ticked reads "Showing N of N".
    const auto projectsKnown = std::ranges::count_if(every, [](const Project& project) { return !project.isBase; });
    items.push_back(HStack({View(Toggle("Show new projects as they're added", showsNew)), Spacer(),
                            Text("Showing " + std::to_string(model->all().size()) + " of " + std::to_string(projectsKnown))
                                .foreground(Color::system(SystemColor::secondaryLabel))})
                        .id("bottom"));
    return VStack({.alignment = HAlign::leading}, std::move(items));
}

}  // namespace vexo::workbench
