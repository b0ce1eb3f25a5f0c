// The lanes plug-in's activation and its launch contributor.

#include "Causeway.h"

#include "LaneAdditions.h"
#include "LaneSetup.h"
#include "LaneStatusPane.h"

#include "Kit/Launch.h"
#include "Kit/PluginScope.h"
#include "Kit/PluginSettings.h"

namespace vexo::causeway {

void Causeway::activate(std::shared_ptr<PluginScope> scope) {
    auto setup = std::make_shared<LaneSetup>(scope);
    // The scope keeps the model until it is disposed; the registrations, which the host may keep
    // longer, refer to it weakly.
    scope->onDispose([setup] {});
    std::weak_ptr<LaneSetup> weak = setup;
    scope->launchContributor("protocol", 0, [weak](const LaunchInfo& launch) -> std::optional<LaunchAdditions> {
        auto setup = weak.lock();
        if (!setup) return std::nullopt;
        const std::optional<LaneSetup::Found>& found = setup->found().peek();
        if (!found || !LaneSetup::inRepository(launch.folder)) return std::nullopt;
        return LaneAdditions::make(*found, setup->scope()->settings()->string("homePage").value_or(""));
    });
    scope->settingsPane("status", std::nullopt, 0, [weak] {
        auto setup = weak.lock();
        return setup ? ui::View(LaneStatusPane{setup}) : ui::View();
    });
    // The pane shows what the check finds, so the command opens it.
    scope->command("check", "Check for lane", std::nullopt, std::nullopt, {}, [weak] {
        auto setup = weak.lock();
        if (!setup) return;
        setup->check(setup->installerSet());
        setup->scope()->showSettings();
    });
    setup->check(setup->installerSet());
}

}  // namespace vexo::causeway
