// Registering sections of the right sidebar.

#include "Kit/Sidebar.h"

#include "Kit/Contributions.h"
#include "Kit/PluginScope.h"
#include "Kit/PluginView.h"

#include "UI/View.h"

namespace vexo {

void sidebarSection(PluginScope& scope, const std::string& id, std::string title, std::int64_t order,
                    std::function<std::optional<SidebarSectionState>()> state, std::function<ui::View()> view) {
    std::string qualified = scope.qualify(id);
    // Copies the view closure, because the section's own closure on the next line needs it too.
    PluginView panel(view);
    SidebarSection section{std::move(state), [view] { return view(); }};
    Contribution::SidebarPanel payload{qualified, SidebarSide::right, std::move(title), "", order, std::move(panel),
                                       std::move(section)};
    // Nothing is registered for a scope already disposed. Otherwise the registration is handed to
    // the scope, which ties its lifetime to the plugin's.
    if (scope.isDisposed()) return;
    scope.onDispose(scope.host()->registerContribution(Contribution(std::move(payload)), scope.pluginID()));
}

}  // namespace vexo
