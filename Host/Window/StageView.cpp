// The focused stage: panes with their tab strips and tabs' views, and the page shown instead.

#include "Window/WindowViews.h"

#include "Window/ViewPoints.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Pasteboard.h"
#include "Kit/URL.h"

#include "UI/Menus.h"
#include "UI/Presentations.h"
#include "UI/Services/Pasteboard.h"
#include "UI/Views.h"

#include <algorithm>
#include <cmath>

namespace vexo::host {

using namespace ui;

namespace {

// The tab's menu: closing it or the others, moving it, copying its title. `chosen` runs after an item.
std::vector<View> tabMenuItems(const PaneChrome::Actions& actions, const std::vector<PaneChrome::Tab>& tabs, std::size_t index,
                               std::function<void()> chosen) {
    // Copied out because the items run later, when the caller's list may have changed or gone.
    const UUID id = tabs[index].id();
    // Signed, so that one step left of index 0 is -1, which Move Left holds at 0; an unsigned
    // index would wrap to a huge number. With three tabs, index 0 disables Move Left and index 2
    // disables Move Right, since 2 + 1 equals the size.
    const std::int64_t position = static_cast<std::int64_t>(index);
    // Wraps an action so that `chosen` follows it. This lets one list serve both the context menu,
    // where `chosen` does nothing, and the popover, where it closes the menu.
    auto item = [chosen](std::string title, std::function<void()> action) {
        return Button(std::move(title), [action = std::move(action), chosen] {
            action();
            chosen();
        });
    };
    return {item("Close Tab", [actions, id] { actions.close(id); }),
            item("Close Other Tabs",
                 [actions, tabs, id] {
                     // Goes over the copy captured with the item, so closing tabs does not disturb
                     // the loop. A tab opened after the menu was built is not in that copy and
                     // stays open.
                     for (const auto& other : tabs)
                         if (other.id() != id) actions.close(other.id());
                 }),
            Divider(),
            item("Move Left", [actions, id, position] { actions.move(id, std::max<std::int64_t>(0, position - 1)); }).disabled(index == 0),
            item("Move Right", [actions, id, position] { actions.move(id, position + 1); }).disabled(index + 1 == tabs.size()),
            item("Copy Title", [title = tabs[index].title()] { copyText(title); })};
}

// The stage buttons are 4 lower than a tab and their row adds 6 to that: a tabHeight of 28 gives
// buttons of 24 in a row of 30.
double metricsRowHeight(const Appearance& theme) { return theme.metrics.tabHeight - 4; }

// Takes the bytes as they are, with no check of their encoding; an empty vector gives an empty
// string.
std::string bytesText(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A dragged thread opens in the pane; dropped files open through the openers and document types.
bool dropOnPane(const WindowServices& services, const UUID& pane, const std::vector<PasteboardItem>& items) {
    Workspace& workspace = *services.workspace;
    // The focus has to move first: both kinds of item open with a focusedPane placement and would
    // otherwise land in whichever pane had the focus. A pane that cannot be focused refuses the
    // whole drop.
    if (!workspace.focusPane(pane)) return false;
    // One opened item is enough for the drop to count as taken: of two files where one finds no
    // opener, the result is still true and the other is only logged.
    bool took = false;
    for (const PasteboardItem& item : items) {
        // The thread form wins when an item carries both. If it does not decode, the item is
        // passed over and its file form is not tried.
        if (auto thread = item.find(ThreadDrag::pasteboardType()); thread != item.end()) {
            if (std::optional<ThreadDrag> drag = ThreadDrag::decode(thread->second)) {
                workspace.openThread(drag->thread, drag->folder, drag->title, ThreadPlacement::focusedPane);
                took = true;
            }
        } else if (auto file = item.find(Pasteboard::fileURL); file != item.end()) {
            const URL url(bytesText(file->second));
            if (workspace.open(url, TabPlacement::focusedPane)) took = true;
            else if (services.log) services.log("drop.unopened", "nothing opens " + url.lastPathComponent());
        }
    }
    return took;
}

// Shown in a pane that has no selected tab. The default text goes to viewAtPoint as a function,
// while the background is applied to what comes back, so it lies behind the text or whatever else
// fills the point. Themes without a stageEmptyBackground get the plain stage background.
View emptyStage(const WindowServices& services) {
    const Appearance& theme = env()[vexoAppearance];
    return viewAtPoint(
        services, ViewPoint::stageEmpty, ViewPointContext{},
        [] {
            // Read again here rather than captured, so that the function holds no reference to a
            // local of emptyStage.
            const Appearance& theme = env()[vexoAppearance];
            return VStack({.spacing = 6},
                          {Text("No tabs are open").font(theme.type.emptyTitle.font()).foreground(theme.colors.secondaryText),
                           Text("Open a terminal tab with the + button, or a thread from the sidebar.")
                               .font(theme.type.small.font())
                               .foreground(theme.colors.tertiaryText)})
                .frame({.maxWidth = infinity, .maxHeight = infinity});
        },
        PluginView::Sizing::fill)
        .background(Rectangle().fill(theme.colors.stageEmptyBackground.value_or(theme.colors.stageBackground)));
}

// The stages, each named after its thread, when there is more than one: a stage out of sight keeps
// its tabs, and this row is the way back to them. The one in sight is marked.
View stageList(const WindowServices& services) {
    const Appearance& theme = env()[vexoAppearance];
    const AppearanceColors& colors = theme.colors;
    const Workspace& workspace = *services.workspace;
    const Workspace::Stage& shown = workspace.focusedStage();
    std::vector<View> row{Text("Stages").font(theme.type.small.font()).foreground(colors.tertiaryText).id("label")};
    for (const Workspace::Stage& stage : workspace.stages()) {
        // Compares addresses, so it holds only for the very element focusedStage() refers to; a
        // copy of the stage would not match.
        const bool isShown = &stage == &shown;
        // Tabs are summed over the stage's panes: two panes with 2 and 1 give "3 tabs", a lone tab
        // gives "1 tab" and none gives "0 tabs".
        std::size_t count = 0;
        for (const Workspace::Pane& pane : stage.panes) count += pane.tabs.size();
        const std::string title = workspace.stageTitle(stage);
        const std::string tabs = std::to_string(count) + (count == 1 ? " tab" : " tabs");
        // The button captures the workspace pointer and the stage's id by value, not the stage
        // itself, because the list of stages may have changed by the time it is pressed.
        row.push_back(Button([workspace = services.workspace, id = stage.id] { workspace->focusStage(id); },
                             HStack({.alignment = VAlign::center, .spacing = 6},
                                    {Symbol(stage.session ? "bubble.left" : "terminal").font(Font::system(10)),
                                     Text(title).font((isShown ? theme.type.tabTitleSelected : theme.type.tabTitle).font()).lineLimit(1)
                                         .frame({.maxWidth = 240, .alignment = Alignment::leading()}),
                                     Text(tabs).font(theme.type.small.font()).foreground(colors.tertiaryText)})
                                 .foreground(isShown ? colors.tabSelectedText : colors.tabText)
                                 .padding(EdgeInsets{0, 8, 0, 8})
                                 .frame({.height = metricsRowHeight(theme)})
                                 .background(RoundedRectangle(theme.radii.tab).fill(isShown ? colors.tabSelectedFill : Color::clear())))
                          .buttonStyle(ButtonStyle::plain())
                          .help(isShown ? "The stage in sight" : "Show this stage and its tabs")
                          .accessibility({.label = title + ", " + tabs, .role = Role::tab, .selected = isShown})
                          .fixedSize(true, false)
                          .id(stage.id.toString()));
    }
    // Takes up the room that is left, which keeps the buttons together at the leading edge.
    row.push_back(Spacer().id("end"));
    return HStack({.alignment = VAlign::center, .spacing = 4}, std::move(row))
        .padding(Edges::horizontal, theme.metrics.tabStripInset + 8)
        .frame({.height = metricsRowHeight(theme) + 6, .maxWidth = infinity})
        .background(Rectangle().fill(colors.paneHeaderBackground))
        .accessibilityContainer("Stages");
}

}  // namespace

// Builds one column per pane of the focused stage, each with its strip, a divider and its content,
// then lays the columns side by side or one below the other. The stage row goes on top only when
// there is something to switch to.
ui::View StageView::body() const {
    const Appearance& theme = env()[vexoAppearance];
    // The results of these two reads are dropped: they make the body depend on both states, so
    // that a change in the contributions or the workspace draws the stage again.
    services.state->contributions.get();
    services.state->workspace.get();
    const Workspace::Stage& stage = services.workspace->focusedStage();
    std::vector<View> panes;
    // Stays true only while each drawn pane after the first is split down. The first pane's own
    // split is not looked at, and a stage without panes starts out false.
    bool down = !stage.panes.empty();
    for (std::size_t i = 0; i < stage.panes.size(); ++i) {
        const Workspace::Pane& pane = stage.panes[i];
        // The chrome holds the pane's observable tabs, selection and focus, all needed below, so a
        // pane it has no model for is left out.
        std::shared_ptr<PaneChrome> model = services.chrome->pane(pane.id);
        if (!model) continue;
        if (i > 0 && pane.split != PaneSplit::down) down = false;
        // A pane whose tabs are all in its strip but none selected (a new workspace) shows the empty form.
        const bool hasTabs = !model->tabs.get().empty() && model->selected.get().has_value();
        const bool focused = model->isFocused.get();
        // The native view is asked for by pane id when the element is made. The lambda holds
        // copies of the paneView function and the id, so it does not depend on this body's locals.
        View content = hasTabs ? Native<NativeView>([paneView = services.paneView, id = pane.id](const EnvironmentValues&) {
                                     return paneView(id);
                                 })
                               : emptyStage(services);
        // The strip is a view point too, with the pane's model as its context; TabStripView is the
        // default handed over for it. Its height is fixed below, whichever view fills the point.
        View strip = viewAtPoint(
            services, ViewPoint::tabStrip, ViewPointContext{.pane = model},
            [services = services, model] { return View(TabStripView{services, model}); }, PluginView::Sizing::fill);
        // The strip and the divider have fixed heights and the content takes the rest. The
        // content's id changes between "tabs" and "empty", so the native view and the empty form
        // are told apart as two views and not updated into each other.
        std::vector<View> column{std::move(strip).frame({.height = theme.metrics.tabStripHeight, .maxWidth = infinity}),
                                 Rectangle().fill(theme.colors.divider).frame({.height = 1}),
                                 std::move(content).frame({.maxWidth = infinity, .maxHeight = infinity}).id(hasTabs ? "tabs" : "empty")};
        // The drop handler outlives this call, so it gets its own copy of the services instead of
        // reaching through `this`.
        WindowServices captured = services;
        // The 2-high line along the top edge marks the focused pane only when the stage has
        // several panes; with one there is nothing to tell apart, and the line is clear.
        View paneView = VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(column))
                            .frame({.maxWidth = infinity, .maxHeight = infinity})
                            .background(Rectangle().fill(theme.colors.stageBackground))
                            .overlay(Rectangle().fill(focused && stage.panes.size() > 1 ? theme.colors.focusIndicator : Color::clear())
                                         .frame({.height = 2}),
                                     Alignment::top())
                            .onDrop({ThreadDrag::pasteboardType(), std::string(Pasteboard::fileURL)},
                                    [captured, id = pane.id](const std::vector<PasteboardItem>& items) {
                                        return dropOnPane(captured, id, items);
                                    })
                            .accessibilityContainer("Pane")
                            .id(pane.id.toString());
        if (i > 0) panes.push_back(Rectangle().fill(theme.colors.divider).frame(down ? FrameOptions{.height = 1} : FrameOptions{.width = 1}).id("divider " + pane.id.toString()));
        panes.push_back(std::move(paneView));
    }
    // One direction serves the whole stage: with three panes, a single later one not split down
    // puts all three side by side.
    View row = down ? VStack({.spacing = 0}, std::move(panes)) : HStack({.spacing = 0}, std::move(panes));
    row = std::move(row).frame({.maxWidth = infinity, .maxHeight = infinity});
    // With a single stage the row of stages would offer no choice, so the panes get the full
    // height.
    if (services.workspace->stages().size() > 1)
        row = VStack({.alignment = HAlign::leading, .spacing = 0},
                     {stageList(services).id("stages"), Rectangle().fill(theme.colors.divider).frame({.height = 1}).id("stages divider"),
                      std::move(row).id("panes")});
    return std::move(row).accessibilityContainer("Stage");
}

// Works out one width for the tabs from the measured width of the strip, builds the tabs with
// their dividers, and wraps them in a scroll view when they do not fit. The size handler at the
// end stores the measured width, which feeds the next build.
ui::View TabStripView::body() const {
    const Appearance& theme = env()[vexoAppearance];
    const AppearanceColors& colors = theme.colors;
    const ChromeMetrics& metrics = theme.metrics;
    const std::vector<PaneChrome::Tab>& tabs = pane->tabs.get();
    const std::optional<UUID> selected = pane->selected.get();
    const bool focused = pane->isFocused.get();
    const std::optional<UUID> hot = hovered.get();
    services.chrome->tabMenu.get();  // the menu asked for, drawn below
    services.state->contributions.get();
    // Every tab as wide as the others: the strip's room (what the "+" leaves) shared among them,
    // between the narrowest and the widest a tab is. Tabs that do not fit at their narrowest scroll.
    const double count = static_cast<double>(tabs.size());
    const double divider = 1;
    const double plus = metrics.tabHeight;
    // Before the first measurement the width is 0, so the room is taken as if each tab had its
    // full width. Afterwards the insets, the "+" and the spacing before it come off.
    const double room = width.get() > 0 ? width.get() - 2 * metrics.tabStripInset - plus - metrics.tabSpacing
                                        : count * metrics.tabMaxWidth;
    // Each tab is followed by a divider, so a row has 2 * count items and 2 * count - 1 gaps. With
    // a room of 600, three tabs and a spacing of 4, (600 - 3 - 20) / 3 is 192.3, floored to 192 if
    // the limits allow it. No tabs would divide by zero, hence the test.
    const double shared = count > 0 ? (room - count * divider - (2 * count - 1) * metrics.tabSpacing) / count : 0;
    const double tabWidth = std::floor(std::clamp(shared, metrics.tabMinWidth, metrics.tabMaxWidth));
    // The width the row really takes after clamping and flooring: in the example above 3 * 193 +
    // 20 = 599, which fits in 600. Held at the narrowest width it can exceed the room, and then
    // the row scrolls. Without tabs the gap count would be -1, so it is held at 0.
    const double rowWidth = count * (tabWidth + divider) + std::max(0.0, 2 * count - 1) * metrics.tabSpacing;
    std::vector<View> row;
    for (std::size_t index = 0; index < tabs.size(); ++index) {
        const PaneChrome::Tab& tab = tabs[index];
        // An empty optional equals no id, so with nothing selected or hovered each tab is drawn
        // plain.
        const bool isSelected = selected == tab.id();
        const bool isHovered = hot == tab.id();
        // Selection goes before hover, so a selected tab does not change its fill under the
        // pointer. It has a second look for when its pane is not the focused one.
        Color fill = isSelected ? (focused ? colors.tabSelectedFill : colors.tabSelectedInactiveFill)
                                : (isHovered ? colors.tabHoverFill : Color::clear());
        Color text = isSelected ? (focused ? colors.tabSelectedText : colors.tabSelectedInactiveText) : colors.tabText;
        // The title takes what the tab leaves it and gives way first, cut with an ellipsis: the
        // close button always lies inside the tab.
        std::vector<View> label{Symbol(tab.symbol).font(Font::system(11)).foreground(text),
                                Text(tab.title()).font((isSelected ? theme.type.tabTitleSelected : theme.type.tabTitle).font())
                                    .foreground(text)
                                    .lineLimit(1)
                                    .frame({.maxWidth = infinity, .alignment = Alignment::leading()})};
        std::vector<PluginView> decorations;
        // Decorations come from outside the strip: an exception leaves the list empty, and the tab
        // is still drawn with its title and close button.
        try {
            decorations = pane->actions.decorations(tab.id());
        } catch (const std::exception&) {
        }
        for (std::size_t d = 0; d < decorations.size(); ++d)
            label.push_back(decorations[d].declarativeView(PluginView::Sizing::fit).id(static_cast<std::int64_t>(d)));
        // Hidden by opacity and not left out, so it keeps its room and the title is not cut
        // differently when the pointer enters the tab.
        label.push_back(Button([actions = pane->actions, id = tab.id()] { actions.close(id); },
                               Symbol("xmark").font(Font::system(9, FontWeight::semibold)).foreground(colors.secondaryText)
                                   .frame({.width = metrics.tabCloseSize, .height = metrics.tabCloseSize}))
                            .buttonStyle(ButtonStyle::plain())
                            .help("Close Tab")
                            .accessibilityLabel("Close " + tab.title())
                            .opacity(isSelected || isHovered ? 1 : 0)
                            .id("close"));
        State<std::optional<UUID>> pointer = hovered;
        View tabView = Button([actions = pane->actions, id = tab.id()] { actions.select(id); },
                              HStack({.alignment = VAlign::center, .spacing = 6}, std::move(label))
                                  .padding(EdgeInsets{0, metrics.tabLeadingInset, 0, metrics.tabTrailingInset})
                                  .frame({.width = tabWidth, .height = metrics.tabHeight})
                                  .background(Rectangle().fill(fill)))
                           .buttonStyle(ButtonStyle::plain())
                           .accessibility({.label = tab.title(), .role = Role::tab, .selected = isSelected})
                           .onHover([pointer, id = tab.id()](bool inside) {
                               // Leaving clears the state only if it still names this tab. When
                               // the pointer goes from A to B and B's enter arrives before A's
                               // leave, B stays hovered.
                               if (inside) pointer.set(id);
                               else if (pointer.get() == id) pointer.set(std::nullopt);
                           })
                           .contextMenu(tabMenuItems(pane->actions, tabs, index, [] {}));
        // The same menu, when asked for through the pane's actions (a plug-in's own tab strip
        // does): it hangs from the tab until an item is chosen or it is dismissed.
        std::shared_ptr<HostChrome> chrome = services.chrome;
        // The popover is open for the tab whose id the shared tabMenu state holds, so asking for
        // another tab's menu moves it there. Dismissal writes false, which empties the state; a
        // written true is ignored, as opening goes through the state itself.
        tabView = popover(std::move(tabView),
                          Binding<bool>([chrome, id = tab.id()] { return chrome->tabMenu.get() == id; },
                                        [chrome](bool shown) {
                                            if (!shown) chrome->tabMenu.set(std::nullopt);
                                        }),
                          [actions = pane->actions, tabs, index, chrome] {
                              // The items are the context menu's, but here choosing one also
                              // empties tabMenu, which closes the popover.
                              return VStack({.alignment = HAlign::leading, .spacing = 2},
                                            tabMenuItems(actions, tabs, index, [chrome] { chrome->tabMenu.set(std::nullopt); }))
                                  .buttonStyle(ButtonStyle::plain())
                                  .padding(8)
                                  .accessibilityContainer("Tab Menu");
                          });
        // The card plug-ins give for the tab under the pointer.
        if (isHovered)
            for (const auto& entry : services.registry->ofKind(ContributionKind::tabHoverCards)) {
                // The first entry that gives a card wins. One that throws or gives none is passed
                // over for the next, and the break below keeps a second card from being laid over
                // the first.
                std::optional<PluginView> card;
                try {
                    card = entry->contribution.as<Contribution::TabHoverCard>()->card(tab.info);
                } catch (const std::exception&) {
                }
                if (!card) continue;
                // The offset puts the card 4 below the tab's lower edge. It takes no hits, so it
                // does not get in the way of the pointer over what it covers.
                tabView = std::move(tabView).overlay(card->declarativeView(PluginView::Sizing::fit)
                                                         .padding(8)
                                                         .background(RoundedRectangle(theme.radii.panel).fill(colors.card))
                                                         .shadow(Color::black().withAlpha(0.18), 12, 0, 4)
                                                         .offset(0, metrics.tabHeight + 4)
                                                         .allowsHitTesting(false)
                                                         .id(entry->contribution.id()),
                                                     Alignment::topLeading());
                break;
            }
        row.push_back(std::move(tabView).id(tab.id().toString()));
        // The last tab gets a divider as well; the width sums above count on one for each tab.
        row.push_back(Rectangle().fill(colors.divider).frame({.width = 1, .height = metrics.tabHeight - 10}).id("after " + tab.id().toString()));
    }
    View tabsRow = HStack({.alignment = VAlign::center, .spacing = metrics.tabSpacing}, std::move(row));
    // The selected tab is brought in sight when it changes, when the tabs begin to scroll, and when
    // the strip's room changes (a sidebar opened beside it).
    State<ScrollPosition> tabScroll = scroll;
    const std::string shownTab = selected ? selected->toString() : std::string();
    // Scrolls by the id that the tab was given in the row, so the two must stay the same string.
    // With no selection the position is left as it is.
    auto reveal = [tabScroll, shownTab] {
        if (shownTab.empty()) return;
        ScrollPosition moved = tabScroll.get();
        moved.scrollTo(shownTab, UnitPoint::trailing());
        tabScroll.set(moved);
    };
    // A room smaller than the insets and the "+" would be negative, so the frame's width is held
    // at 0.
    if (rowWidth > room)
        tabsRow = ScrollView(ScrollAxes::horizontal, std::move(tabsRow))
                      .scrollIndicators(ScrollIndicatorVisibility::hidden)
                      .scrollPosition(tabScroll.binding())
                      .onAppear(reveal)
                      .frame({.width = std::max(0.0, std::floor(room)), .height = metrics.tabHeight});
    State<double> measured = width;
    // The change key at the end joins the selected id, the number of tabs and the room cut to a
    // whole number: five tabs in 612.7 end in "/5/612". A change of the room within the same whole
    // number therefore does not scroll.
    return HStack({.alignment = VAlign::center, .spacing = metrics.tabSpacing},
                  {std::move(tabsRow).id("tabs"),
                   Button(pane->actions.newTab, Symbol("plus").font(Font::system(12)).foreground(colors.secondaryText)
                                                    .frame({.width = plus, .height = metrics.tabHeight}))
                       .buttonStyle(ButtonStyle::plain())
                       .help("New Tab")
                       .accessibilityLabel("New Tab")
                       .id("new"),
                   Spacer().id("gap")})
        .padding(Edges::horizontal, metrics.tabStripInset)
        .frame({.height = metrics.tabStripHeight, .maxWidth = infinity})
        .background(Rectangle().fill(colors.tabStripBackground))
        .onSizeChange([measured](Size size) {
            // Stores only a width that differs, so that a report of the same size does not set off
            // another build.
            if (size.width != measured.get()) measured.set(size.width);
        })
        .onChange(shownTab + "/" + std::to_string(tabs.size()) + "/" + std::to_string(static_cast<long>(room)),
                  std::function<void(const std::string&, const std::string&)>(
                      [reveal](const std::string&, const std::string&) { reveal(); }))
        .accessibilityContainer("Tabs");
}

ui::View PageView::body() const {
    services.state->contributions.get();
    ContributionRegistry::EntryRef entry = services.registry->find(ContributionKind::pages, page);
    // The page's entry may be gone from the registry while the page is still asked for; an empty
    // view is drawn then.
    if (!entry) return View();
    const auto* contribution = entry->contribution.as<Contribution::Page>();
    // The serial is part of the id, so an entry with another serial under the same page name
    // counts as a new view and does not take over the old one's state.
    View content = contribution->view.declarativeView(PluginView::Sizing::fill).id(page + "#" + std::to_string(entry->serial));
    if (!contribution->sidebar) return std::move(content).frame({.maxWidth = infinity, .maxHeight = infinity});
    const Appearance& theme = env()[vexoAppearance];
    // The sidebar keeps the theme's default width and the content takes what is left. Its id
    // carries the serial for the same reason as the content's.
    return HStack({.alignment = VAlign::top, .spacing = 0},
                  {contribution->sidebar->declarativeView(PluginView::Sizing::fill)
                       .frame({.width = theme.shell.leftSidebarDefaultWidth, .maxHeight = infinity})
                       .id("sidebar#" + std::to_string(entry->serial)),
                   Rectangle().fill(theme.colors.divider).frame({.width = 1}),
                   std::move(content).frame({.maxWidth = infinity, .maxHeight = infinity})})
        .frame({.maxWidth = infinity, .maxHeight = infinity});
}

}  // namespace vexo::host
