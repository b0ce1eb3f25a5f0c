// The toolbar model and the window drag area.

#include "Kit/Toolbar.h"

#include "UI/SystemSettings.h"
#include "UI/Views.h"

namespace vexo {

ToolbarChrome::ToolbarChrome(std::function<void(SidebarSide)> toggleSidebar) : toggleSidebar(std::move(toggleSidebar)) {}

// Returns copies in the order of the item list, as trailingItems does for the other placement.
std::vector<ToolbarChrome::Item> ToolbarChrome::leadingItems() const {
    std::vector<Item> found;
    for (const auto& item : items.get())
        if (item.placement == ToolbarPlacement::leading) found.push_back(item);
    return found;
}

std::vector<ToolbarChrome::Item> ToolbarChrome::trailingItems() const {
    std::vector<Item> found;
    for (const auto& item : items.get())
        if (item.placement == ToolbarPlacement::trailing) found.push_back(item);
    return found;
}

WindowDragView::WindowDragView() = default;

WindowDragView::~WindowDragView() = default;

void WindowDragView::mouseDown(const ui::MouseEvent& event) {
    auto window = this->window();
    if (!window) return;
    // Only a count of exactly 2 is a double click; a first or third press starts a window drag.
    if (event.clickCount == 2) titleBarDoubleClick(*window);
    else window->performDrag(event);
}

void WindowDragView::titleBarDoubleClick(ui::NativeWindow& window) {
    const auto& preferences = ui::GlobalPreferences::shared();
    // When the string preference exists it decides alone: "Minimize" miniaturizes, "None" does
    // nothing, and any other value zooms.
    if (auto action = preferences.string("AppleActionOnDoubleClick")) {
        if (*action == "Minimize") window.miniaturize();
        else if (*action != "None") window.zoom();
        return;
    }
    // Consulted only when the string preference is absent. If this one is unset too, the window
    // zooms.
    if (preferences.boolean("AppleMiniaturizeOnDoubleClick").value_or(false)) window.miniaturize();
    else window.zoom();
}

ui::View WindowDragArea::body() const {
    return ui::Native<WindowDragView>([](const ui::EnvironmentValues&) { return std::make_shared<WindowDragView>(); });
}

}  // namespace vexo
