// The window's sidebars: panels with a switcher on the left, sections and panels on the right,
// and the host's own panel of threads.

#include "Window/WindowViews.h"

#include "Window/ViewPoints.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Pasteboard.h"

#include "Base/TextCase.h"

#include "UI/Scrolling.h"
#include "UI/Views.h"

#include <algorithm>
#include <cctype>

namespace vexo::host {

using namespace ui;

namespace {

// The panel switcher of a sidebar: a symbol button per panel, the shown one marked.
View panelSwitcher(const WindowServices& services, const std::shared_ptr<SidebarChrome>& sidebar,
                   const std::vector<SidebarChrome::Panel>& panels, const std::optional<std::string>& selected) {
    const Appearance& theme = env()[vexoAppearance];
    std::vector<View> buttons;
    for (const SidebarChrome::Panel& panel : panels) {
        // Compares a string with an optional: when nothing is selected, no panel is equal to it
        // and no button is marked.
        const bool shown = panel.id == selected;
        buttons.push_back(Button([sidebar, id = panel.id] { sidebar->select(id); },
                                 Symbol(panel.symbol.empty() ? "circle" : panel.symbol)
                                     .font(Font::system(13))
                                     .foreground(shown ? theme.colors.text : theme.colors.secondaryText)
                                     .frame({.width = 26, .height = 26})
                                     .background(RoundedRectangle(6).fill(shown ? theme.shell.railSelectedFill : Color::clear())))
                              .buttonStyle(ButtonStyle::plain())
                              .help(panel.title)
                              .accessibility({.label = panel.title, .role = Role::tab, .selected = shown})
                              .id(panel.id));
    }
    buttons.push_back(Spacer().id("gap"));
    View header = HStack({.alignment = VAlign::center, .spacing = 4}, std::move(buttons))
                      .padding(Edges::horizontal, 8)
                      .frame({.height = theme.metrics.sidebarHeaderHeight, .maxWidth = infinity});
    // The finished header is not returned directly but handed to viewAtPoint as a function,
    // together with the sidebar it belongs to. The view is captured by copy, as the function may
    // be called after this one returns.
    return viewAtPoint(
        services, ViewPoint::sidebarHeader, ViewPointContext{.sidebar = sidebar}, [header] { return header; },
        PluginView::Sizing::fill);
}

View emptySidebar(const WindowServices& services, const std::shared_ptr<SidebarChrome>& sidebar) {
    return viewAtPoint(
        services, ViewPoint::sidebarEmpty, ViewPointContext{.sidebar = sidebar},
        [] {
            // The theme is looked up inside the function, so it is the one in force when the text
            // is built and no reference to it has to be captured.
            const Appearance& theme = env()[vexoAppearance];
            return Text("Nothing to show here yet")
                .font(theme.type.small.font())
                .foreground(theme.colors.tertiaryText)
                .frame({.maxWidth = infinity, .maxHeight = infinity});
        },
        PluginView::Sizing::fill);
}

// The shown panel of the side, below its switcher.
View sidebarPanels(const WindowServices& services, SidebarSide side, bool sectionsToo) {
    // The flag sets two ways of working. The left side passes true: sectioned panels count as
    // ordinary ones and an empty side shows its placeholder. The right side passes false: panels
    // with a section are left out, because RightSidebarView draws those itself, and with none left
    // the result is an empty view that the caller tests for.
    const Appearance& theme = env()[vexoAppearance];
    services.state->contributions.get();
    std::shared_ptr<SidebarChrome> sidebar = services.chrome->sidebar(side);
    std::vector<SidebarChrome::Panel> panels;
    // The sidebar's own list gives the order, but a panel is kept only if the registry still has
    // an entry for it, so one whose contribution has gone is passed over.
    for (const SidebarChrome::Panel& panel : sidebar->panels.get()) {
        ContributionRegistry::EntryRef entry = services.registry->find(ContributionKind::sidebarPanels, panel.id);
        if (entry && (sectionsToo || !entry->contribution.as<Contribution::SidebarPanel>()->section))
            panels.push_back(panel);
    }
    std::optional<std::string> selected = sidebar->selected.get();
    // When the stored selection is missing or was filtered out above, the first remaining panel is
    // shown. The sidebar's stored value isn't touched, so the earlier choice holds again as soon
    // as its panel returns.
    if (std::ranges::none_of(panels, [&](const auto& panel) { return panel.id == selected; }))
        selected = panels.empty() ? std::nullopt : std::optional(panels.front().id);
    if (panels.empty()) return sectionsToo ? emptySidebar(services, sidebar) : View();
    ContributionRegistry::EntryRef entry = services.registry->find(ContributionKind::sidebarPanels, *selected);
    // The serial is part of the id, so a panel that comes back under the same name with another
    // serial, "files#7" after "files#3", counts as a different view and not as the old one
    // continued.
    View content = entry ? entry->contribution.as<Contribution::SidebarPanel>()->view.declarativeView(PluginView::Sizing::fill)
                               .id(*selected + "#" + std::to_string(entry->serial))
                         : View();
    // On the left a single panel needs no switcher, so both the switcher and its line are left
    // out. On the right they are there even for one panel.
    return VStack({.alignment = HAlign::leading, .spacing = 0},
                  {panels.size() > 1 || !sectionsToo ? panelSwitcher(services, sidebar, panels, selected) : View(),
                   panels.size() > 1 || !sectionsToo ? Rectangle().fill(theme.colors.divider).frame({.height = 1}) : View(),
                   std::move(content).frame({.maxWidth = infinity, .maxHeight = infinity})})
        .frame({.maxWidth = infinity, .maxHeight = infinity});
}

std::string shownTitle(const std::string& title, bool upper) {
    if (!upper) return title;
    return base::uppercased(title);
}

}  // namespace

ui::View LeftSidebarView::body() const {
    const Appearance& theme = env()[vexoAppearance];
    View content = sidebarPanels(services, SidebarSide::left, true);
    // A plain background colour wins over a material. A theme that gives neither leaves the
    // sidebar without a background of its own.
    if (theme.colors.sidebarBackground) content = std::move(content).background(Rectangle().fill(*theme.colors.sidebarBackground));
    else if (theme.materials.sidebar) content = std::move(content).background(Rectangle().fill(nsMaterial(*theme.materials.sidebar)));
    return std::move(content).accessibilityContainer("Left Sidebar");
}

ui::View RightSidebarView::body() const {
    const Appearance& theme = env()[vexoAppearance];
    const SidebarSectionMetrics& metrics = theme.shell.sidebarSection;
    services.state->contributions.get();
    // A copy, not a reference: the tap handler below changes the set in the state.
    const std::set<std::string> collapsed = services.state->collapsedSections.get();
    std::vector<ContributionRegistry::EntryRef> entries;
    for (const auto& entry : services.registry->ofKind(ContributionKind::sidebarPanels)) {
        const auto* panel = entry->contribution.as<Contribution::SidebarPanel>();
        // Right-hand panels without a section are not lost here; they come from the sidebarPanels
        // call further down.
        if (panel->side == SidebarSide::right && panel->section) entries.push_back(entry);
    }
    // Stable, so sections of equal order keep the registry's sequence and don't change places
    // between builds.
    std::ranges::stable_sort(entries, [](const auto& a, const auto& b) {
        return a->contribution.template as<Contribution::SidebarPanel>()->order <
               b->contribution.template as<Contribution::SidebarPanel>()->order;
    });
    std::vector<View> sections;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto* panel = entries[i]->contribution.as<Contribution::SidebarPanel>();
        std::optional<SidebarSectionState> state;
        // The state comes from the contribution's own function, which may be absent or throw.
        // Either way the optional stays empty, and the section is drawn with its title but no
        // badge or button.
        try {
            if (panel->section->state) state = panel->section->state();
        } catch (const std::exception&) {
        }
        // The set holds the folded sections, so one that has never been touched is open.
        const bool folded = collapsed.count(panel->id) > 0;
        std::vector<View> header{
            Symbol(folded ? "chevron.right" : "chevron.down")
                .font(Font::system(metrics.chevronSize, FontWeight::semibold))
                .foreground(theme.colors.tertiaryText)
                .frame({.width = metrics.chevronSize + 4}),
            Text(shownTitle(panel->title, metrics.uppercaseTitle)).font(metrics.title.font()).foreground(theme.colors.text).lineLimit(1),
        };
        // The test is whether a badge is there, not its value, so a count of 0 is shown as well.
        if (state && state->badge)
            header.push_back(Text(std::to_string(*state->badge))
                                 .font(metrics.badge.font())
                                 .foreground(theme.colors.secondaryText)
                                 .padding(Edges::horizontal, 5)
                                 .background(Capsule().fill(theme.colors.controlFill))
                                 .id("badge"));
        header.push_back(Spacer().id("gap"));
        if (state && state->action)
            header.push_back(Button(state->action->perform, Symbol(state->action->symbol)
                                                                .font(Font::system(metrics.buttonSymbolSize))
                                                                .foreground(theme.colors.secondaryText)
                                                                .frame({.width = metrics.buttonSize, .height = metrics.buttonSize}))
                                 .buttonStyle(ButtonStyle::plain())
                                 .help(state->action->title)
                                 .accessibilityLabel(state->action->title)
                                 .id("action"));
        std::shared_ptr<WindowState> window = services.state;
        // The content shape makes the whole row answer to a tap, the gap between title and button
        // included, and not only the drawn symbols and text.
        View headerRow = HStack({.alignment = VAlign::center, .spacing = 6}, std::move(header))
                             .padding(Edges::horizontal, metrics.inset)
                             .frame({.height = metrics.headerHeight, .maxWidth = infinity})
                             .contentShape(Rectangle())
                             .onTapGesture([window, id = panel->id] {
                                 // Toggles in one step: erase returns 0 when the id wasn't in the
                                 // set, and only then is it added. From {"a"}, a tap on "a" gives
                                 // an empty set and the next tap gives {"a"} again. The parameter
                                 // is the set and hides the bool of the same name outside.
                                 window->collapsedSections.update([&](std::set<std::string>& folded) {
                                     if (!folded.erase(id)) folded.insert(id);
                                 });
                             })
                             .accessibility({.label = panel->title, .header = true});
        // The line goes above each section but the first, so there is none at the top or after the
        // last. For a folded section the panel's content view isn't asked for at all.
        sections.push_back(VStack({.alignment = HAlign::leading, .spacing = 0},
                                  {i > 0 && metrics.separates ? Rectangle().fill(theme.colors.separator).frame({.height = 1}) : View(),
                                   std::move(headerRow),
                                   folded ? View()
                                          : panel->view.declarativeView(PluginView::Sizing::fill)
                                                .padding(EdgeInsets{0, metrics.inset, metrics.contentBottom, metrics.inset})
                                                .id("content")})
                               .id(panel->id + "#" + std::to_string(entries[i]->serial)));
    }
    // This has to be built before the layout is chosen, since whether it is empty decides both the
    // placeholder and the height left to the sections.
    View panels = sidebarPanels(services, SidebarSide::right, false);
    View content;
    if (sections.empty() && panels.isEmpty()) {
        content = emptySidebar(services, services.chrome->sidebar(SidebarSide::right));
    } else {
        // The sections may fill the sidebar when they are alone, but are held to 420 when panels
        // share it. The isEmpty test and the move of panels stand in the same braced list, which
        // C++ evaluates from left to right, so the test still sees the full view; swapping the two
        // elements would break that.
        content = VStack({.alignment = HAlign::leading, .spacing = 0},
                         {sections.empty() ? View()
                                           : ScrollView(VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(sections))
                                                            .frame({.maxWidth = infinity}))
                                                 .frame({.maxWidth = infinity, .maxHeight = panels.isEmpty() ? infinity : 420}),
                          std::move(panels)})
                      .frame({.maxWidth = infinity, .maxHeight = infinity});
    }
    // Without a sidebar colour this side takes the window's background; unlike the left side, it
    // doesn't look at the sidebar material.
    return std::move(content)
        .background(Rectangle().fill(theme.colors.sidebarBackground.value_or(theme.colors.windowBackground)))
        .accessibilityContainer("Right Sidebar");
}

ui::View ThreadsPanel::body() const {
    const Appearance& theme = env()[vexoAppearance];
    // The threads are fetched from the store below; this read is there so that the panel rebuilds
    // when they change.
    services.state->threads.get();
    std::vector<ThreadSummary> threads = services.threads->all();
    if (threads.empty())
        return Text("No threads yet. Threads of the agents' conversations appear here.")
            .font(theme.type.small.font())
            .foreground(theme.colors.tertiaryText)
            .padding(16)
            .frame({.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::top()});
    std::vector<View> rows;
    // Rows hold the workspace weakly, so a row kept by the interface doesn't keep the workspace
    // alive. A click after it has gone finds nothing to lock and does nothing.
    std::weak_ptr<Workspace> workspace = services.workspace;
    for (const ThreadSummary& thread : threads) {
        // Only the last part of the folder is shown: "/work/demo" gives "demo", and with an agent
        // named "x" the line reads "demo · x". With no folder the agent stands alone, without the
        // dot.
        std::string detail = thread.folder ? std::filesystem::path(*thread.folder).filename().string() : std::string();
        if (!thread.agent.empty()) detail += (detail.empty() ? "" : " · ") + thread.agent;
        // A thread without activity, or whose activity has ended, keeps the clear colour. Its dot
        // is still laid out, so titles line up with those of running threads.
        Color mark = Color::clear();
        if (thread.activity) switch (thread.activity->state()) {
            case SessionActivity::State::working: mark = theme.palette.blue; break;
            case SessionActivity::State::blocked: mark = theme.colors.warning; break;
            case SessionActivity::State::idle: mark = theme.colors.success; break;
            case SessionActivity::State::ended: break;
            }
        // One copied value serves both the click and the drag, so neither refers back to the local
        // list of threads, which is gone when this body returns.
        ThreadDrag drag{thread.id, thread.folder, thread.title};
        rows.push_back(Button([workspace, drag] {
                                  if (auto live = workspace.lock())
                                      live->openThread(drag.thread, drag.folder, drag.title, ThreadPlacement::automatic);
                              },
                              HStack({.alignment = VAlign::top, .spacing = 8},
                                     {Circle().fill(mark).frame({.width = 7, .height = 7}).padding(Edges::top, 5),
                                      VStack({.alignment = HAlign::leading, .spacing = 2},
                                             {Text(thread.title.empty() ? thread.id : thread.title)
                                                  .font(theme.type.sidebarRow.font())
                                                  .foreground(theme.colors.text)
                                                  .lineLimit(1),
                                              detail.empty() ? View()
                                                             : Text(detail)
                                                                   .font(theme.type.small.font())
                                                                   .foreground(theme.colors.secondaryText)
                                                                   .lineLimit(1)}),
                                      Spacer(0)})
                                  .padding(EdgeInsets{6, 12, 6, 12})
                                  .frame({.maxWidth = infinity, .alignment = Alignment::leading()})
                                  .contentShape(Rectangle()))
                           .buttonStyle(ButtonStyle::plain())
                           .onDrag([drag] {
                               // The drag carries two forms: the thread's own data type, which
                               // keeps id and folder, and the title as plain text bytes for a
                               // target that takes only text.
                               const std::string text = drag.title.value_or(drag.thread);
                               return PasteboardItem{{ThreadDrag::pasteboardType(), drag.data()},
                                                     {std::string(Pasteboard::plainText),
                                                      std::vector<std::uint8_t>(text.begin(), text.end())}};
                           })
                           .accessibilityLabel(thread.title)
                           .id(thread.id));
    }
    return ScrollView(VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(rows)).frame({.maxWidth = infinity}))
        .frame({.maxWidth = infinity, .maxHeight = infinity})
        .accessibilityContainer("Threads");
}

}  // namespace vexo::host
