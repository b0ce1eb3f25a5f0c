// The pane and sidebar chrome models.

#include "Kit/Chrome.h"

namespace vexo {

namespace {
// Folds one more field hash into a running hash. The shifts of the old value make order count, so
// swapping a title and a symbol generally gives a different result.
void mix(std::size_t& hash, std::size_t value) { hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); }
}  // namespace

PaneChrome::PaneChrome(UUID id, Actions actions) : id(id), actions(std::move(actions)) {}

// Returns a copy of the tab. The result is empty when there are no tabs, when nothing is selected,
// and when the selected id matches no tab in the list, so callers must handle a stale selection.
std::optional<PaneChrome::Tab> PaneChrome::selectedTab() const {
    const auto& list = tabs.get();
    if (list.empty()) return std::nullopt;
    const auto& wanted = selected.get();
    if (!wanted) return std::nullopt;
    for (const auto& tab : list)
        if (tab.id() == *wanted) return tab;
    return std::nullopt;
}

SidebarChrome::SidebarChrome(SidebarSide side, std::function<void(const std::string&)> select)
    : side(side), select(std::move(select)) {}

}  // namespace vexo

std::size_t std::hash<vexo::PaneChrome::Tab>::operator()(const vexo::PaneChrome::Tab& tab) const noexcept {
    std::size_t hash = std::hash<vexo::TabInfo>()(tab.info);
    vexo::mix(hash, std::hash<std::string>()(tab.symbol));
    return hash;
}

// Id, title and symbol all count, so changing only a panel's title normally changes its hash.
std::size_t std::hash<vexo::SidebarChrome::Panel>::operator()(const vexo::SidebarChrome::Panel& panel) const noexcept {
    std::size_t hash = std::hash<std::string>()(panel.id);
    vexo::mix(hash, std::hash<std::string>()(panel.title));
    vexo::mix(hash, std::hash<std::string>()(panel.symbol));
    return hash;
}
