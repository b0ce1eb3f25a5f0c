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

namespace vexo::host {

using namespace ui;

namespace {

// The tab's menu: closing it or the others, moving it, copying its title. `chosen` runs after an item.
std::vector<View> tabMenuItems(const PaneChrome::Actions& actions, const std::vector<PaneChrome::Tab>& tabs, std::size_t index,
                               std::function<void()> chosen) {
    const UUID id = tabs[index].id();
    const std::int64_t position = static_cast<std::int64_t>(index);
    auto item = [chosen](std::string title, std::function<void()> action) {
        return Button(std::move(title), [action = std::move(action), chosen] {
            action();
            chosen();
        });
    };
    return {item("Close Tab", [actions, id] { actions.close(id); }),
            item("Close Other Tabs",
                 [actions, tabs, id] {
                     for (const auto& other : tabs)
                         if (other.id() != id) actions.close(other.id());
                 }),
            Divider(),
            item("Move Left", [actions, id, position] { actions.move(id, std::max<std::int64_t>(0, position - 1)); }).disabled(index == 0),
            item("Move Right", [actions, id, position] { actions.move(id, position + 1); }).disabled(index + 1 == tabs.size()),
            item("Copy Title", [title = tabs[index].title()] { copyText(title); })};
}

std::string bytesText(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A dragged thread opens in the pane; dropped files open through the openers and document types.
bool dropOnPane(const WindowServices& services, const UUID& pane, const std::vector<PasteboardItem>& items) {
    Workspace& workspace = *services.workspace;
    if (!workspace.focusPane(pane)) return false;
    bool took = false;
    for (const PasteboardItem& item : items) {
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

View emptyStage(const WindowServices& services) {
    const Appearance& theme = env()[vexoAppearance];
    return viewAtPoint(
        services, ViewPoint::stageEmpty, ViewPointContext{},
        [] {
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

}  // namespace

ui::View StageView::body() const {
    const Appearance& theme = env()[vexoAppearance];
    services.state->contributions.get();
    services.state->workspace.get();
    const Workspace::Stage& stage = services.workspace->focusedStage();
    std::vector<View> panes;
    bool down = !stage.panes.empty();
    for (std::size_t i = 0; i < stage.panes.size(); ++i) {
        const Workspace::Pane& pane = stage.panes[i];
        std::shared_ptr<PaneChrome> model = services.chrome->pane(pane.id);
        if (!model) continue;
        if (i > 0 && pane.split != PaneSplit::down) down = false;
        // A pane whose tabs are all in its strip but none selected (a new workspace) shows the empty form.
        const bool hasTabs = !model->tabs.get().empty() && model->selected.get().has_value();
        const bool focused = model->isFocused.get();
        View content = hasTabs ? Native<NativeView>([paneView = services.paneView, id = pane.id](const EnvironmentValues&) {
                                     return paneView(id);
                                 })
                               : emptyStage(services);
        View strip = viewAtPoint(
            services, ViewPoint::tabStrip, ViewPointContext{.pane = model},
            [services = services, model] { return View(TabStripView{services, model}); }, PluginView::Sizing::fill);
        std::vector<View> column{std::move(strip).frame({.height = theme.metrics.tabStripHeight, .maxWidth = infinity}),
                                 Rectangle().fill(theme.colors.divider).frame({.height = 1}),
                                 std::move(content).frame({.maxWidth = infinity, .maxHeight = infinity}).id(hasTabs ? "tabs" : "empty")};
        WindowServices captured = services;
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
    View row = down ? VStack({.spacing = 0}, std::move(panes)) : HStack({.spacing = 0}, std::move(panes));
    return std::move(row).frame({.maxWidth = infinity, .maxHeight = infinity}).accessibilityContainer("Stage");
}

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
    std::vector<View> row;
    for (std::size_t index = 0; index < tabs.size(); ++index) {
        const PaneChrome::Tab& tab = tabs[index];
        const bool isSelected = selected == tab.id();
        const bool isHovered = hot == tab.id();
        Color fill = isSelected ? (focused ? colors.tabSelectedFill : colors.tabSelectedInactiveFill)
                                : (isHovered ? colors.tabHoverFill : Color::clear());
        Color text = isSelected ? (focused ? colors.tabSelectedText : colors.tabSelectedInactiveText) : colors.tabText;
        std::vector<View> label{Symbol(tab.symbol).font(Font::system(11)).foreground(text),
                                Text(tab.title()).font((isSelected ? theme.type.tabTitleSelected : theme.type.tabTitle).font())
                                    .foreground(text)
                                    .lineLimit(1)};
        std::vector<PluginView> decorations;
        try {
            decorations = pane->actions.decorations(tab.id());
        } catch (const std::exception&) {
        }
        for (std::size_t d = 0; d < decorations.size(); ++d)
            label.push_back(decorations[d].declarativeView(PluginView::Sizing::fit).id(static_cast<std::int64_t>(d)));
        label.push_back(Spacer(0));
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
                                  .frame({.minWidth = metrics.tabMinWidth, .maxWidth = metrics.tabMaxWidth,
                                          .minHeight = metrics.tabHeight, .maxHeight = metrics.tabHeight})
                                  .background(Rectangle().fill(fill)))
                           .buttonStyle(ButtonStyle::plain())
                           .accessibility({.label = tab.title(), .role = Role::tab, .selected = isSelected})
                           .onHover([pointer, id = tab.id()](bool inside) {
                               if (inside) pointer.set(id);
                               else if (pointer.get() == id) pointer.set(std::nullopt);
                           })
                           .contextMenu(tabMenuItems(pane->actions, tabs, index, [] {}));
        // The same menu, when asked for through the pane's actions (a plug-in's own tab strip
        // does): it hangs from the tab until an item is chosen or it is dismissed.
        std::shared_ptr<HostChrome> chrome = services.chrome;
        tabView = popover(std::move(tabView),
                          Binding<bool>([chrome, id = tab.id()] { return chrome->tabMenu.get() == id; },
                                        [chrome](bool shown) {
                                            if (!shown) chrome->tabMenu.set(std::nullopt);
                                        }),
                          [actions = pane->actions, tabs, index, chrome] {
                              return VStack({.alignment = HAlign::leading, .spacing = 2},
                                            tabMenuItems(actions, tabs, index, [chrome] { chrome->tabMenu.set(std::nullopt); }))
                                  .buttonStyle(ButtonStyle::plain())
                                  .padding(8)
                                  .accessibilityContainer("Tab Menu");
                          });
        // The card plug-ins give for the tab under the pointer.
        if (isHovered)
            for (const auto& entry : services.registry->ofKind(ContributionKind::tabHoverCards)) {
                std::optional<PluginView> card;
                try {
                    card = entry->contribution.as<Contribution::TabHoverCard>()->card(tab.info);
                } catch (const std::exception&) {
                }
                if (!card) continue;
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
        row.push_back(Rectangle().fill(colors.divider).frame({.width = 1, .height = metrics.tabHeight - 10}).id("after " + tab.id().toString()));
    }
    row.push_back(Button(pane->actions.newTab, Symbol("plus").font(Font::system(12)).foreground(colors.secondaryText)
                                                   .frame({.width = metrics.tabHeight, .height = metrics.tabHeight}))
                      .buttonStyle(ButtonStyle::plain())
                      .help("New Tab")
                      .accessibilityLabel("New Tab")
                      .id("new"));
    row.push_back(Spacer().id("gap"));
    return HStack({.alignment = VAlign::center, .spacing = metrics.tabSpacing}, std::move(row))
        .padding(Edges::horizontal, metrics.tabStripInset)
        .frame({.height = metrics.tabStripHeight, .maxWidth = infinity})
        .background(Rectangle().fill(colors.tabStripBackground))
        .accessibilityContainer("Tabs");
}

ui::View PageView::body() const {
    services.state->contributions.get();
    ContributionRegistry::EntryRef entry = services.registry->find(ContributionKind::pages, page);
    if (!entry) return View();
    const auto* contribution = entry->contribution.as<Contribution::Page>();
    View content = contribution->view.declarativeView(PluginView::Sizing::fill).id(page + "#" + std::to_string(entry->serial));
    if (!contribution->sidebar) return std::move(content).frame({.maxWidth = infinity, .maxHeight = infinity});
    const Appearance& theme = env()[vexoAppearance];
    return HStack({.alignment = VAlign::top, .spacing = 0},
                  {contribution->sidebar->declarativeView(PluginView::Sizing::fill)
                       .frame({.width = theme.shell.leftSidebarDefaultWidth, .maxHeight = infinity})
                       .id("sidebar#" + std::to_string(entry->serial)),
                   Rectangle().fill(theme.colors.divider).frame({.width = 1}),
                   std::move(content).frame({.maxWidth = infinity, .maxHeight = infinity})})
        .frame({.maxWidth = infinity, .maxHeight = infinity});
}

}  // namespace vexo::host
