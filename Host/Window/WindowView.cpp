// The main window's layout: menus and toolbar, rail, sidebars, stage or page, status bar, and
// what lies over them.

#include "Window/WindowViews.h"

#include "Host/HostToolbarView.h"
#include "Window/ViewPoints.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Shape.h"
#include "UI/Views.h"

namespace vexo::host {

using namespace ui;

// Composes the main window from the other views and draws two of its parts, the status bar and the
// page rail. The window reads the toolbar model for the sidebars' state and the current page, so a
// change there lays it out again, and it passes the toolbar and the backdrop through the view
// points so that styles and plug-ins can take part. The rail writes back to that same model when a
// page is picked, which closes the circle. Status items come straight from the registry.
ui::View WindowView::body() const {
    const Appearance& theme = env()[vexoAppearance];
    const AppearanceColors& colors = theme.colors;
    ToolbarChrome& toolbar = services.chrome->toolbar();
    const bool left = !toolbar.leftSidebarCollapsed.get();
    const bool right = !toolbar.rightSidebarCollapsed.get();
    const std::string current = toolbar.currentPage.get();

    // The host's toolbar is passed as a function, which viewAtPoint calls itself when nothing is
    // contributed. It captures shared pointers, not the local reference, so it holds what it
    // needs.
    View toolbarView = viewAtPoint(
        services, ViewPoint::toolbar, ViewPointContext{.toolbar = services.chrome->sharedToolbar()},
        [toolbar = services.chrome->sharedToolbar(), state = services.state] { return View(HostToolbarView{toolbar, state}); }, PluginView::Sizing::fill);
    // The page "vexo.stage" shows the stage, any other id a PageView. The differing ids make a
    // change of page a change of view, so one page's view is not taken for another's.
    View center = current == "vexo.stage" ? View(StageView{services}).id("stage") : View(PageView{services, current}).id(current);
    View line = Rectangle().fill(colors.divider).frame({.width = theme.metrics.dividerThickness});
    // A collapsed sidebar and its divider become empty views instead of being dropped, so the row
    // has seven children in every state and the centre keeps its position among them. The centre
    // takes the width that the rail and the sidebars leave.
    View main = HStack({.alignment = VAlign::top, .spacing = 0},
                       {
                           View(RailView{services}),
                           line,
                           left ? View(LeftSidebarView{services})
                                      .frame({.width = theme.shell.leftSidebarDefaultWidth, .maxHeight = infinity})
                                : View(),
                           left ? line : View(),
                           std::move(center).frame({.maxWidth = infinity, .maxHeight = infinity}),
                           right ? line : View(),
                           right ? View(RightSidebarView{services}).frame({.width = 300, .maxHeight = infinity}) : View(),
                       });
    // The notice is an overlay, so it covers the top edge without pushing the rows down.
    View window = VStack({.alignment = HAlign::leading, .spacing = 0},
                         {View(MenuBarView{services}), std::move(toolbarView).frame({.maxWidth = infinity}),
                          Rectangle().fill(colors.divider).frame({.height = theme.metrics.dividerThickness}),
                          std::move(main).frame({.maxWidth = infinity, .maxHeight = infinity}),
                          View(StatusBarView{services})})
                      .frame({.maxWidth = infinity, .maxHeight = infinity})
                      .overlay(View(NoticeView{services}), Alignment::top());
    // Needs both the theme's permission and a contribution. The host's part is an empty view,
    // which is what wrappers receive when there is no replacement and what remains if a
    // contributed backdrop cannot be made.
    View backdrop = theme.shell.allowsBackdrop && pointIsContributed(services, ViewPoint::windowBackdrop)
                        ? viewAtPoint(services, ViewPoint::windowBackdrop, ViewPointContext{}, [] { return View(); },
                                      PluginView::Sizing::fill)
                        : View();
    // Painted from back to front: the plain background, the backdrop, the window, then whatever
    // lies over it.
    return ZStack({Rectangle().fill(colors.windowBackground), std::move(backdrop), std::move(window),
                   View(OverlayView{services})})
        .frame({.maxWidth = infinity, .maxHeight = infinity});
}

ui::View StatusBarView::body() const {
    const Appearance& theme = env()[vexoAppearance];
    // Read only to be drawn again when a status item comes or goes.
    services.state->contributions.get();
    std::vector<ContributionRegistry::EntryRef> entries = services.registry->ofKind(ContributionKind::statusItems);
    // Stable, so items of equal order stay as registered. Only this local list is sorted, not the
    // registry.
    std::ranges::stable_sort(entries, [](const auto& a, const auto& b) {
        return a->contribution.template as<Contribution::StatusItem>()->order <
               b->contribution.template as<Contribution::StatusItem>()->order;
    });
    std::vector<View> row;
    // Walks the sorted list once per side, so the order counts only within a side: a leading item
    // of order 5 still stands before a trailing one of order 1.
    auto add = [&](StatusAlignment alignment) {
        for (const auto& entry : entries) {
            const auto* item = entry->contribution.as<Contribution::StatusItem>();
            if (item->alignment == alignment)
                row.push_back(item->view.declarativeView(PluginView::Sizing::fit).id(item->id));
        }
    };
    add(StatusAlignment::leading);
    // Takes up the free width between the two groups and so pushes the trailing items to the far
    // edge.
    row.push_back(Spacer().id("gap"));
    add(StatusAlignment::trailing);
    return HStack({.alignment = VAlign::center, .spacing = 12}, std::move(row))
        .font(theme.type.statusBar.font())
        .foreground(theme.colors.secondaryText)
        .padding(Edges::horizontal, 10)
        .frame({.height = theme.metrics.statusBarHeight, .maxWidth = infinity})
        .background(Rectangle().fill(theme.colors.statusBarBackground))
        .overlay(Rectangle().fill(theme.colors.statusBarBorder).frame({.height = 1}), Alignment::top())
        .accessibilityContainer("Status Bar");
}

ui::View RailView::body() const {
    const Appearance& theme = env()[vexoAppearance];
    const ShellAppearance& shell = theme.shell;
    ToolbarChrome& toolbar = services.chrome->toolbar();
    const std::string current = toolbar.currentPage.get();
    std::vector<View> buttons;
    for (const ToolbarChrome::Page& page : toolbar.pages.get()) {
        const bool shown = page.id == current;
        // The action keeps its own copy of the id, because `page` refers into the model's list,
        // which may have changed by the time of the click.
        buttons.push_back(Button([model = services.chrome->sharedToolbar(), id = page.id] { model->showPage(id); },
                                 Symbol(page.symbol)
                                     .font(Font::system(shell.railSymbolSize))
                                     .foreground(shown ? shell.railSymbolSelected : shell.railSymbol)
                                     .frame({.width = shell.railButtonSize, .height = shell.railButtonSize})
                                     .background(RoundedRectangle(shell.railButtonRadius)
                                                     .fill(shown ? shell.railSelectedFill : Color::clear())))
                              .buttonStyle(ButtonStyle::plain())
                              .help(page.title)
                              .accessibility({.label = page.title, .role = Role::tab, .selected = shown})
                              .id(page.id));
    }
    // Fills the height left below the buttons, so they gather at the top of the rail.
    buttons.push_back(Spacer().id("gap"));
    return VStack({.alignment = HAlign::center, .spacing = shell.railSpacing}, std::move(buttons))
        .padding(Edges::vertical, shell.railInset)
        .frame({.width = shell.railWidth, .maxHeight = infinity})
        .accessibilityContainer("Pages");
}

}  // namespace vexo::host
