// The wash plug-in's registrations.

#include "Lacquer.h"

#include "Settings.h"
#include "WashModel.h"
#include "WashView.h"

#include "Kit/PluginScope.h"
#include "Kit/ViewPoint.h"

namespace lacquer {

// Builds one wash model and hands it to the backdrop, the appearance adjustment and the settings
// panes, so a setting changed in a pane reaches what draws the window. Those registrations hold
// the model strongly, while the project and focus observers hold it weakly and do nothing once it
// is gone.
void Lacquer::activate(std::shared_ptr<vexo::PluginScope> scope) {
    model_ = std::make_shared<WashModel>(scope);
    scope->onDispose([weak = weak_from_this()] {
        if (auto plugin = weak.lock()) plugin->model_.reset();
    });
    std::shared_ptr<WashModel> model = model_;
    scope->replace(vexo::ViewPoint::windowBackdrop, "backdrop", 0, [model](const vexo::ViewPointContext&) {
        return vexo::PluginView([model](vexo::PluginView::Sizing) -> std::shared_ptr<vexo::ui::NativeView> {
            return WashView::make(model);
        });
    });
    scope->appearanceAdjustment("tint", 0, [model](vexo::Appearance& appearance) { model->adjust(appearance); });
    scope->settingsPane("window", "Window", 0, [model] { return vexo::ui::View(WindowPane{model}); });
    scope->settingsPane("pattern", "Pattern", 1, [model] { return vexo::ui::View(PatternPane{model}); });
    scope->settingsPane("cards", "Cards", 2, [model] { return vexo::ui::View(CardsPane{model}); });
    scope->onProjectsChange([weak = std::weak_ptr<WashModel>(model)] {
        if (auto alive = weak.lock()) alive->projectsChanged();
    });
    scope->onFocusedTabChange([weak = std::weak_ptr<WashModel>(model)](const std::optional<vexo::TabInfo>&) {
        if (auto alive = weak.lock()) alive->projectsChanged();
    });
    // Called once directly, after the observers are in place, so the model starts from the current
    // projects without waiting for a change.
    model->projectsChanged();
}

}  // namespace lacquer
