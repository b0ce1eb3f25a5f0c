// The host's toolbar view.

#include "Host/HostToolbarView.h"

#include "Window/WindowState.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Notify.h"

#include "UI/ButtonStyle.h"
#include "UI/Shape.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include <limits>

namespace vexo::host {

using namespace ui;

namespace {

// Lays out the toolbar as one row from the ToolbarChrome model, with search and inbox buttons
// added when a window state is present. The body reads the observable values as it builds the row,
// and the buttons write nothing to the view: they call the model or the window state, whose
// changes lead to a new row. Stable ids tie each element to its counterpart in the next row.
View toolbarButton(const std::string& symbol, const std::string& label, bool on, std::function<void()> action) {
    const Appearance& theme = env()[vexoAppearance];
    // A titleBarSymbol colour set by the theme wins over the on and off colours, so under such a
    // theme both states have the same colour.
    const ShellAppearance& shell = theme.shell;
    return Button(std::move(action), Symbol(symbol)
                                         .font(Font::system(shell.titleBarSymbolSize))
                                         .foreground(shell.titleBarSymbol.value_or(on ? theme.colors.text
                                                                                      : theme.colors.secondaryText))
                                         .frame({.width = shell.titleBarButtonSize, .height = shell.titleBarButtonSize}))
        .buttonStyle(ButtonStyle::plain())
        .help(label)
        .accessibilityLabel(label)
        .id(label);
}

}  // namespace

ui::View HostToolbarView::body() const {
    const Appearance& theme = env()[vexoAppearance];
    const AppearanceColors& colors = theme.colors;
    std::vector<View> row;
    row.push_back(Spacer(0).frame({.width = model->windowControlsWidth.get()}).id("controls"));
    // The button counts as on while the sidebar is open, hence the negation. The action captures
    // the model itself, not this view, which may be gone by the time of a click.
    row.push_back(toolbarButton("sidebar.left", "Toggle Left Sidebar", !model->leftSidebarCollapsed.get(),
                                [model = model] { model->toggleSidebar(SidebarSide::left); }));
    for (const ToolbarChrome::Item& item : model->leadingItems())
        row.push_back(item.view.declarativeView(PluginView::Sizing::fit).accessibilityLabel(item.label).id(item.id));
    row.push_back(Text(model->title.get())
                      .font(Font::system(13, FontWeight::semibold))
                      .foreground(colors.text)
                      .lineLimit(1)
                      .truncationMode(TruncationMode::middle)
                      .id("title"));
    // Takes up the free width, which pushes the trailing items and the buttons after them to the
    // far edge.
    row.push_back(Spacer().id("gap"));
    for (const ToolbarChrome::Item& item : model->trailingItems())
        row.push_back(item.view.declarativeView(PluginView::Sizing::fit).accessibilityLabel(item.label).id(item.id));
    if (window) {
        // Both buttons compare against this one value, so at most one of them is drawn as on.
        const WindowState::Overlay shown = window->overlay.get();
        row.push_back(toolbarButton("magnifyingglass", "Search", shown == WindowState::Overlay::search,
                                    [window = window] { window->toggle(WindowState::Overlay::search); }));
        // The value is not used; reading it ties this view to the counter that the main window
        // raises on inbox changes, since Inbox itself is not an observable value here.
        window->inbox.get();
        const auto& items = Inbox::shared()->items();
        // Unread notices and items that need the user are added up: 2 unread and 1 of kind
        // needsYou show 3.
        const std::int64_t waiting =
            Inbox::shared()->unread() +
            std::ranges::count_if(items, [](const Inbox::Item& item) { return item.kind == Inbox::Item::Kind::needsYou; });
        View bell = toolbarButton("bell", "Inbox", shown == WindowState::Overlay::inbox,
                                  [window = window] { window->toggle(WindowState::Overlay::inbox); });
        // At zero the bell stays bare instead of carrying a 0.
        if (waiting > 0)
            bell = std::move(bell).overlay(Text(std::to_string(waiting))
                                               .font(Font::system(9, FontWeight::bold))
                                               .foreground(colors.textOnFill)
                                               .padding(Edges::horizontal, 4)
                                               .background(Capsule().fill(colors.accent))
                                               .accessibilityLabel(std::to_string(waiting) + " in the inbox")
                                               .offset(6, -6),
                                           Alignment::topTrailing());
        // The id is set again on the outside because the badge wraps the button in another view;
        // this way the bell keeps one identity with and without it.
        row.push_back(std::move(bell).id("Inbox"));
    }
    row.push_back(toolbarButton("sidebar.right", "Toggle Right Sidebar", !model->rightSidebarCollapsed.get(),
                                [model = model] { model->toggleSidebar(SidebarSide::right); }));
    // The infinite maximum width lets the bar fill the window, while its height is fixed by the
    // theme.
    return HStack({.alignment = VAlign::center, .spacing = 8}, std::move(row))
        .padding(Edges::horizontal, 10)
        .frame({.height = theme.metrics.toolbarHeight, .maxWidth = std::numeric_limits<double>::infinity()})
        .background(Rectangle().fill(colors.windowBackground))
        .accessibilityContainer("Toolbar");
}

}  // namespace vexo::host
