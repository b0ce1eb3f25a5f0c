#pragma once

// The window toolbar's model, `ToolbarChrome`, which the host creates for its window and writes,
// and which toolbar views read (a style may draw its own toolbar from it); and `WindowDragArea`,
// the view for empty toolbar space: dragging there moves the window, double-clicking does what
// the user's global preference for title-bar double clicks says. Main thread.

#include "Kit/Export.h"
#include "Kit/PluginView.h"
#include "Kit/TabInfo.h"

#include "UI/NativeView.h"
#include "UI/State.h"
#include "UI/View.h"

#include "Runtime/Observable.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo {

class VEXO_EXPORT ToolbarChrome {
public:
    struct Item {
        std::string id;
        std::string label;
        PluginView view;
        ToolbarPlacement placement = ToolbarPlacement::trailing;

        Item(std::string id, std::string label, PluginView view)
            : id(std::move(id)), label(std::move(label)), view(std::move(view)) {}
        Item(std::string id, std::string label, ToolbarPlacement placement, PluginView view)
            : id(std::move(id)), label(std::move(label)), view(std::move(view)), placement(placement) {}
    };

    struct Page {
        std::string id;
        std::string title;
        std::string symbol;
        std::optional<std::string> key;
        friend bool operator==(const Page&, const Page&) = default;
    };

    explicit ToolbarChrome(std::function<void(SidebarSide)> toggleSidebar);

    // Every assignment tells the readers.
    ui::Notifying<std::vector<Item>> items;
    // The others tell their readers only when the value changes.
    rt::Observable<std::vector<Page>> pages;
    rt::Observable<std::string> currentPage{"vexo.stage"};
    // Shows the page with the given id; the host sets it. Not observed.
    std::function<void(const std::string&)> showPage = [](const std::string&) {};
    rt::Observable<std::string> title{""};
    rt::Observable<bool> leftSidebarCollapsed{false};
    rt::Observable<bool> rightSidebarCollapsed{true};
    rt::Observable<bool> isFullScreen{false};
    // The room the window's own buttons take at the leading edge.
    rt::Observable<double> windowControlsWidth{72};
    const std::function<void(SidebarSide)> toggleSidebar;

    // The items of each placement, in the order of `items` (reading them reads `items`).
    std::vector<Item> leadingItems() const;
    std::vector<Item> trailingItems() const;
};

// The native view behind WindowDragArea: it moves the window itself, so the window's own
// background dragging never starts from it.
class VEXO_EXPORT WindowDragView : public ui::NativeView {
public:
    WindowDragView();
    ~WindowDragView() override;

    bool mouseDownCanMoveWindow() const { return false; }
    // Outside a window, nothing; a double click acts as a title-bar double click; any other
    // click starts a window drag. The event goes no further.
    void mouseDown(const ui::MouseEvent& event) override;
    // "AppleActionOnDoubleClick": "Minimize" miniaturizes, "None" does nothing, any other value
    // zooms; without it "AppleMiniaturizeOnDoubleClick" true miniaturizes, else zoom.
    static void titleBarDoubleClick(ui::NativeWindow& window);
};

struct VEXO_EXPORT WindowDragArea {
    ui::View body() const;
};

}  // namespace vexo
