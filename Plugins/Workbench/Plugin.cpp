// The projects plug-in: its principal object, its activation and its entry function.

#include "FileSearch.h"
#include "Hosting/Hosting.h"
#include "NewProject/HostingCatalogue.h"
#include "NewProject/SetupSection.h"
#include "ProjectIndexView.h"
#include "ProjectPage/DocList.h"
#include "ProjectPage/ProjectPageView.h"
#include "ProjectPage/ThreadList.h"
#include "ProjectsModel.h"
#include "Settings/PatternsPane.h"
#include "Settings/ShownPane.h"
#include "Timeline/MainCommits.h"

#include "Kit/Export.h"
#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/VEXOPlugin.h"

#include <memory>

namespace vexo::workbench {

namespace {

// Wires the projects feature into its host. On activation it makes the model and the hosting side
// from the scope, joins the two through callbacks and a catalogue, registers pages, sections,
// commands, settings panes and providers, and then starts the model. The registered closures lock
// a weak pointer at each call and answer with false, an empty view or nothing once its object is
// gone. The exported function at the end gives the host the factory for this class.
class Workbench final : public VEXOPlugin, public std::enable_shared_from_this<Workbench> {
public:
    void activate(std::shared_ptr<PluginScope> scope) override {
        model_ = ProjectsModel::make(scope);
        hosting_ = Hosting::make(scope);
        // weak_from_this needs a shared pointer to own the plug-in already, which the factory's
        // make_shared sees to. Holding it weakly keeps the scope's dispose list from keeping the
        // plug-in alive.
        scope->onDispose([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->model_.reset();
                self->hosting_.reset();
            }
        });
        // The registrations reach the model weakly: the plug-in holds it until its scope goes, and
        // a host that keeps a retired contribution keeps no model alive through it.
        std::weak_ptr<ProjectsModel> weak = model_;
        hosting_->show = [weak](const std::string& path) {
            if (auto model = weak.lock()) model->enter(path);
        };
        hosting_->gitChanged = [weak](const std::string& path) {
            if (auto model = weak.lock()) model->gitChanged(path);
        };
        // The catalogue is handed to the model, so it gets the model weakly: a strong pointer kept
        // there would close a cycle and neither would be freed.
        model_->setHosting(std::make_shared<HostingCatalogue>(weak, hosting_));
        // Shared by both pages; the model receives just the route, without the page it came from.
        auto routed = [weak](const std::optional<std::string>& route) {
            if (auto model = weak.lock()) model->routed(route);
        };
        // Turns a function from model to view into one without arguments that locks the model at
        // each call. Both arms are spelled as ui::View because the makers return different types
        // and the conditional needs a single one.
        auto view = [weak](auto make) {
            return [weak, make] {
                auto model = weak.lock();
                return model ? ui::View(make(model)) : ui::View();
            };
        };
        scope->page("projects", "Projects", "square.grid.2x2", 5, PagePlacement::rail, routed,
                    PluginView(std::function<ui::View()>(view([](auto model) { return ProjectIndexView(model); }))));
        scope->page("project", "Project", "folder", 6, PagePlacement::hidden, routed,
                    PluginView(std::function<ui::View()>(view([](auto model) { return ProjectPageHost(model); }))));

        // The set-up section draws on the hosting side alone, so it watches that object instead of
        // the model.
        std::weak_ptr<Hosting> weakHosting = hosting_;
        scope->projectSection(
            "setup", "Setup", 0, ProjectSection::Placement::main,
            [weakHosting](const std::string& path) {
                auto hosting = weakHosting.lock();
                return hosting && SetupSection::shows(*hosting, path);
            },
            [weakHosting](const std::string& path) {
                auto hosting = weakHosting.lock();
                return hosting ? ui::View(SetupSection(hosting, path)) : ui::View();
            });

        // A section of threads: shown while its list for the folder is not empty.
        using List = std::vector<ThreadSummary> (ProjectsModel::*)(const std::string&);
        // The list is a pointer to a member function, so one helper serves three sections. The
        // outer lambda may capture by reference because it runs only during activation; the inner
        // ones stay with the host and copy what they use. Each computes the list afresh, so the
        // test and the view both see the threads of their own moment.
        auto threadSection = [&](const std::string& id, std::string title, std::int64_t order, List list,
                                 std::size_t limit) {
            scope->projectSection(
                id, std::move(title), order, ProjectSection::Placement::main,
                [weak, list](const std::string& path) {
                    auto model = weak.lock();
                    return model && !((*model).*list)(path).empty();
                },
                [weak, list, limit](const std::string& path) {
                    auto model = weak.lock();
                    return model ? ui::View(ThreadList(model, ((*model).*list)(path), limit)) : ui::View();
                });
        };
        threadSection("needs", "Needs you", 2, &ProjectsModel::needsYou, ThreadList::defaultLimit);
        threadSection("running", "Running", 3, &ProjectsModel::running, ThreadList::defaultLimit);
        threadSection("recent", "Recent threads", 4, &ProjectsModel::recent, 8);
        scope->projectSection(
            "docs", "Docs", 5, ProjectSection::Placement::main,
            [weak](const std::string& path) {
                auto model = weak.lock();
                if (!model) return false;
                // A project without an entry and one whose entry holds no documents are both
                // hidden. Using find keeps the lookup from adding an entry.
                const auto& docs = model->docs.get();
                auto found = docs.find(path);
                return found != docs.end() && !found->second.docs.empty();
            },
            [weak](const std::string& path) {
                auto model = weak.lock();
                return model ? ui::View(DocList(model, path)) : ui::View();
            });

        // Without a path, enter goes to the list of all projects; the hosting side's show callback
        // above uses the same call with a path.
        scope->command("showAll", "Show All Projects", std::nullopt, std::nullopt, {}, [weak] {
            if (auto model = weak.lock()) model->enter(std::nullopt);
        });
        scope->command("newProject", "New Project\u2026", std::nullopt, std::nullopt, {}, [weak] {
            if (auto model = weak.lock()) model->newProject();
        });

        scope->settingsPane("patterns", "Project Patterns", 0, view([](auto model) { return PatternsPane(model); }));
        scope->settingsPane("shown", "Shown Projects", 1, view([](auto model) { return ShownPane(model); }));

        // Kept in members, since a local pointer would give up its hold when activation returns.
        files_ = std::make_shared<FileSearch>(scope);
        files_->registerProvider();
        commits_ = std::make_shared<MainCommits>(scope);
        commits_->registerProvider();

        // Started last, so that whatever this sets off finds the hosting catalogue, the callbacks
        // and the registrations in place.
        model_->start();
    }

private:
    std::shared_ptr<ProjectsModel> model_;
    std::shared_ptr<Hosting> hosting_;
    std::shared_ptr<FileSearch> files_;
    std::shared_ptr<MainCommits> commits_;
};

}  // namespace

}  // namespace vexo::workbench

// C linkage keeps the symbol's name plain, so that a loader can find it by that name.
extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<vexo::workbench::Workbench>(); });
}
