// Selection, the automations page's routes ("automation/<UUID>", "new") and the focused tab: what
// the page shows, kept in step with the host's route, title and tabs.

#include "Store/AutomationStore.h"

#include "Store/TabState.h"

#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/Workspace.h"

namespace vexo::clockwork {

namespace {

// Moves the selection both ways between the store and the host's page. The route overload that
// returns nothing takes a route in and sets the selection and title from it, while select changes
// the selection first and then pushes the matching route out. open chooses between select and
// showing the page with a route. Clearing the selection or the focused automation leaves shown_ as
// it was.
constexpr std::string_view automationRoute = "automation/";

}  // namespace

std::optional<std::string> AutomationStore::route(const std::optional<UUID>& automation) {
    if (!automation) return std::nullopt;
    return std::string(automationRoute) + automation->toString();
}

void AutomationStore::route(const std::optional<std::string>& route) {
    std::optional<UUID> id;
    if (route && route->starts_with(automationRoute)) id = UUID::fromString(route->substr(automationRoute.size()));
    // An id with no automation in the store ends as no selection and no title.
    std::optional<Automation> automation = id ? this->automation(*id) : std::nullopt;
    selected_.set(automation ? std::optional<UUID>(automation->id) : std::nullopt);
    if (selected_.peek()) shown_.set(selected_.peek());
    if (route == "new") editing_.set(Editing::fresh());
    scope_->pages()->setTitle(automation ? std::optional<std::string>(automation->name) : std::nullopt,
                              std::string(pageID));
}

void AutomationStore::select(const std::optional<UUID>& id) {
    if (selected_.peek() == id) return;
    selected_.set(id);
    if (id) shown_.set(id);
    std::optional<Automation> automation = id ? this->automation(*id) : std::nullopt;
    std::shared_ptr<PagesAccess> pages = scope_->pages();
    pages->setTitle(automation ? std::optional<std::string>(automation->name) : std::nullopt, std::string(pageID));
    // Pushed only while the automations page is the current one; otherwise just the state and the
    // title change.
    if (pages->current() == pageID) pages->push(route(id));
}

void AutomationStore::focused(const std::optional<TabInfo>& tab) {
    if (tab && tab->type == tabType) {
        for (const OpenTab& open : scope_->workspace()->openTabs(std::string(tabType))) {
            if (open.info.id != tab->id) continue;
            if (std::optional<TabState> state = TabState::read(open.state)) {
                shown_.set(state->automation);
                focusedAutomation_.set(state->automation);
                return;
            }
            break;
        }
    }
    // Reached for no tab, a tab of another type, one not in the open list or one whose state
    // cannot be read.
    focusedAutomation_.set(std::nullopt);
}

void AutomationStore::open(const UUID& id) {
    std::shared_ptr<PagesAccess> pages = scope_->pages();
    if (pages->current() == pageID) select(id);
    else pages->show(std::string(pageID), route(id));
}

}  // namespace vexo::clockwork
