// The Dossier plug-in: its principal object, which gives the right sidebar the "Thread" and
// "Changes" sections of the focused thread, and its entry function.

#include "ChangesSection.h"
#include "DetailsModel.h"
#include "DetailsPanel.h"
#include "SectionStates.h"

#include "Kit/Export.h"
#include "Kit/PluginScope.h"
#include "Kit/Sidebar.h"
#include "Kit/VEXOPlugin.h"
#include "Kit/Workspace.h"

#include "UI/View.h"

#include <memory>

namespace vexo::dossier {

namespace {

class Dossier final : public VEXOPlugin, public std::enable_shared_from_this<Dossier> {
public:
    void activate(std::shared_ptr<PluginScope> scope) override {
        model_ = DetailsModel::make(scope);
        scope->onDispose([weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self || !self->model_) return;
            self->model_->stop();
            self->model_.reset();
        });
        // Everything registered holds the model weakly: the model holds the scope, which holds the
        // host that keeps the registrations.
        std::weak_ptr<DetailsModel> weakModel = model_;
        sidebarSection(
            *scope, "details", "Thread", 0,
            [weakModel]() -> std::optional<SidebarSectionState> {
                auto model = weakModel.lock();
                return model ? detailsState(*model) : std::nullopt;
            },
            [weakModel] {
                auto model = weakModel.lock();
                return model ? ui::View(DetailsPanel{model}) : ui::View();
            });
        sidebarSection(
            *scope, "changes", "Changes", 10,
            [weakModel]() -> std::optional<SidebarSectionState> {
                auto model = weakModel.lock();
                return model ? changesState(*model) : std::nullopt;
            },
            [weakModel] {
                auto model = weakModel.lock();
                return model ? ui::View(ChangesSection{model}) : ui::View();
            });
        scope->onFocusedTabChange([weakModel](const std::optional<TabInfo>& tab) {
            if (auto model = weakModel.lock()) model->focus(tab);
        });
        model_->focus(scope->workspace()->focusedTab());
    }

private:
    std::shared_ptr<DetailsModel> model_;
};

}  // namespace

}  // namespace vexo::dossier

extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<vexo::dossier::Dossier>(); });
}
