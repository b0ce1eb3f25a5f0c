// The Conveyor plug-in: its principal object, which makes the runs model and registers the
// latest-run status item, the "Runs" sidebar section, the "log" tab type and the three commands,
// and its entry function.

#include "Model/LogTab.h"
#include "Model/RunsModel.h"
#include "Views/LatestRunItem.h"
#include "Views/LogView.h"
#include "Views/RunsPanel.h"

#include "Kit/Export.h"
#include "Kit/Opening.h"
#include "Kit/PluginScope.h"
#include "Kit/Sidebar.h"
#include "Kit/TabContext.h"
#include "Kit/VEXOPlugin.h"

#include "UI/View.h"

#include <memory>
#include <string>

namespace vexo::conveyor {

namespace {

// Connects the runs model to the host and bounds its life by the plug-in scope. activate makes the
// model, registers views, commands and listeners around it, and last asks for a first refocus;
// after that, changes of tab, projects and account drive it. The registered callbacks lock a weak
// pointer on each call, and do nothing or give an empty view once the model is gone. Disposal
// stops the model and drops this object's reference.
class Conveyor final : public VEXOPlugin, public std::enable_shared_from_this<Conveyor> {
public:
    void activate(std::shared_ptr<PluginScope> scope) override {
        model_ = RunsModel::make(scope);
        // A strong self here would close a cycle: this object holds the model, the model holds the
        // scope, and the scope would hold this callback.
        scope->onDispose([weak = weak_from_this()] {
            std::shared_ptr<Conveyor> self = weak.lock();
            if (!self || !self->model_) return;
            // Stopped before the reset, because a view or a running poll may still hold the model,
            // and dropping this reference alone would not end the polling.
            self->model_->stop();
            self->model_.reset();
        });
        // What is registered holds the model weakly: the model holds the scope, which holds the
        // host that keeps the registrations. A view, once made, holds it.
        std::weak_ptr<RunsModel> weakModel = model_;
        scope->statusItem("latest", StatusAlignment::trailing, -5, PluginView(std::function<ui::View()>([weakModel] {
                              std::shared_ptr<RunsModel> model = weakModel.lock();
                              return model ? ui::View(LatestRunItem{model}) : ui::View();
                          })));
        sidebarSection(
            *scope, "runs", "Runs", 40,
            [weakModel]() -> std::optional<SidebarSectionState> {
                std::shared_ptr<RunsModel> model = weakModel.lock();
                return model ? model->section() : std::nullopt;
            },
            [weakModel] {
                std::shared_ptr<RunsModel> model = weakModel.lock();
                return model ? ui::View(RunsPanel{model}) : ui::View();
            });
        std::weak_ptr<PluginScope> weakScope = scope;
        // The log tab is built from the scope, not from the runs model. The scope keeps this
        // factory, so the factory holds it weakly.
        scope->tabType("log", "Run Log", "text.alignleft", false, false, [weakScope](std::shared_ptr<TabContext> tab) {
            std::shared_ptr<PluginScope> owner = weakScope.lock();
            if (!owner) return PluginView();
            return logTab(owner, tab, [](std::shared_ptr<LogFeed> feed, LogTabState state) {
                return ui::View(LogView(std::move(feed), std::move(state)));
            });
        });
        // A command that can do nothing tells the person why.
        auto refuse = [weakScope](const std::string& why) {
            if (std::shared_ptr<PluginScope> owner = weakScope.lock()) owner->refuse(why);
        };
        scope->command("show", "Show Workflow Runs", std::nullopt, std::nullopt, {}, [weakModel, refuse] {
            std::shared_ptr<RunsModel> model = weakModel.lock();
            if (!model) return;
            // The order decides what the person gets: a known run opens its log, a signed-out
            // person is sent to sign in, and only then is a reason given. unreachable() has none
            // with a repository and a sign-in, so the fallback text covers a repository without a
            // listed run.
            if (std::optional<WorkflowRun> latest = model->latest()) model->openLog(*latest);
            else if (!model->signedIn()) model->account().signIn();
            else refuse(model->unreachable().value_or("No workflow runs yet."));
        });
        scope->command("dispatch", "Run Workflow", std::nullopt, std::nullopt, {}, [weakModel] {
            if (std::shared_ptr<RunsModel> model = weakModel.lock()) model->dispatch();
        });
        scope->command("openWeb", "Open Workflow Runs in Browser", std::nullopt, std::nullopt, {}, [weakModel, refuse] {
            std::shared_ptr<RunsModel> model = weakModel.lock();
            if (!model) return;
            // Without a web address the reason from unreachable() comes first; the fixed text is
            // used when it has none to give.
            if (std::optional<URL> address = model->webURL()) openWithDefaultApplication(*address);
            else refuse(model->unreachable().value_or("No web address for this repository."));
        });
        // The tab passed in is ignored: refocus works out the folder itself, so tab and project
        // changes can share it.
        scope->onFocusedTabChange([weakModel](const std::optional<TabInfo>&) {
            if (std::shared_ptr<RunsModel> model = weakModel.lock()) model->refocus();
        });
        scope->onProjectsChange([weakModel] {
            if (std::shared_ptr<RunsModel> model = weakModel.lock()) model->refocus();
        });
        scope->onAccountChange([weakModel] {
            if (std::shared_ptr<RunsModel> model = weakModel.lock()) model->accountChanged();
        });
        // The listeners above report changes only, so the folder already in focus has to be read
        // once here. It comes last, when everything that shows the result is registered.
        model_->refocus();
    }

private:
    // Null before activate and again after disposal.
    std::shared_ptr<RunsModel> model_;
};

}  // namespace

}  // namespace vexo::conveyor

extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    // The object has to be owned by a shared_ptr, or weak_from_this in activate would give an
    // empty pointer and disposal would not stop the model.
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<vexo::conveyor::Conveyor>(); });
}
