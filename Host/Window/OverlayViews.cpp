// What lies over the window: the command palette, the search, the inbox and the settings.

#include "Window/WindowViews.h"

#include "Window/WindowCommands.h"

#include "Host/HostAppearance.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Modal.h"
#include "Kit/Notify.h"
#include "Kit/PageSidebar.h"

#include "Base/TextCase.h"

#include "UI/Scrolling.h"
#include "UI/Services/Dialogs.h"
#include "UI/Views.h"

#include <algorithm>

namespace vexo::host {

using namespace ui;

namespace {

// The callback holds its own copy of the state pointer and not the services reference, so it can
// be kept by a button or modal after the view that asked for it is gone.
std::function<void()> closeOverlay(const WindowServices& services) {
    return [state = services.state] { state->overlay.set(WindowState::Overlay::none); };
}

// A button that only answers to its key, for moving a choice with the arrows.
View keyOnly(KeyEquivalent key, std::function<void()> action) {
    // The button has no size and no visible style, but it has to be part of the view's content for
    // its shortcut to be there. It is hidden from accessibility because it would otherwise be read
    // as a control with no name.
    return Button(std::move(action), Spacer(0).frame({.width = 0, .height = 0}))
        .buttonStyle(ButtonStyle::plain())
        .keyboardShortcut(KeyboardShortcut{std::move(key), EventModifiers::none})
        .accessibilityHidden();
}

View rowBackground(bool chosen) {
    const Appearance& theme = env()[vexoAppearance];
    return RoundedRectangle(theme.radii.control).fill(chosen ? vexoOpacity(theme.colors.accent, 0.18) : Color::clear());
}

// Both parameters are taken by value because this is a coroutine: after the co_await the caller's
// variables may be gone, while the copies live as long as the task does.
rt::Task<void> runSearch(WindowServices services, std::string query) {
    rt::Task<std::vector<SearchGroup>> asked = services.search(query);
    std::vector<SearchGroup> groups = co_await std::move(asked);
    WindowState& state = *services.state;
    // startSearch writes the latest query to searched before it spawns the task, so a mismatch
    // means this answer is old. If "ab" is asked and then "abc", the answer for "ab" finds "abc"
    // here and is dropped, leaving the searching flag to the later task.
    if (state.searched.peek() != query) co_return;  // a later query took over
    // The answer is a plain field, so changing it redraws nothing. Raising answered is what tells
    // SearchView to read it again, which is why the answer has to be in place before the counter
    // moves.
    state.answer = std::move(groups);
    state.searching.set(false);
    state.answered.set(state.answered.peek() + 1);
}

void startSearch(const WindowServices& services, const std::string& query) {
    WindowState& state = *services.state;
    // A query that has already been answered is not asked again, so pressing Return on unchanged
    // text after its results have come does nothing.
    if (state.searched.peek() == query && !state.searching.peek()) return;
    // This has to come before the spawn, since runSearch compares its own query with this value to
    // learn whether it is still wanted.
    state.searched.set(query);
    // An empty query asks nobody. It clears the old results at once and raises the counter so the
    // view drops them; an earlier search still under way will find searched empty and discard its
    // answer.
    if (query.empty()) {
        state.answer.clear();
        state.searching.set(false);
        state.answered.set(state.answered.peek() + 1);
        return;
    }
    state.searching.set(true);
    // The handler runs with a null pointer when the task ends well. A cancelled search is not a
    // failure and passes without a word; other standard exceptions go to the log, if there is one.
    // The log is copied, as the services reference may not outlive the task.
    rt::spawn(*services.loop, runSearch(services, query), {}, [log = services.log](std::exception_ptr error) {
        if (!error) return;
        try {
            std::rethrow_exception(error);
        } catch (const rt::CancelledError&) {
        } catch (const std::exception& failure) {
            if (log) log("search.failed", failure.what());
        }
    });
}

}  // namespace

ui::View OverlayView::body() const {
    // A waiting dialog comes before whatever overlay is open. The overlay state is left as it is,
    // so the palette or settings underneath come back once no dialog is in front.
    if (Dialogs::shared().front()) return View(DialogSheet{}).id("dialog");
    switch (services.state->overlay.get()) {
    case WindowState::Overlay::commands: return View(CommandPaletteView{services}).id("commands");
    case WindowState::Overlay::search: return View(SearchView{services}).id("search");
    case WindowState::Overlay::inbox: return View(InboxView{services}).id("inbox");
    case WindowState::Overlay::settings: return View(SettingsView{services}).id("settings");
    case WindowState::Overlay::none: break;
    }
    return View();
}

ui::View CommandPaletteView::body() const {
    const Appearance& theme = env()[vexoAppearance];
    // Read only for its effect: the list of commands comes from the registry, and this makes the
    // palette rebuild when the contributions change.
    services.state->contributions.get();
    const std::string typed = base::lowercased(query.get());
    std::vector<ContributionRegistry::EntryRef> matching;
    for (const auto& entry : commandEntries(*services.registry)) {
        const auto* command = entry->contribution.as<Contribution::Command>();
        // Both sides are put in lower case, and the typed text may stand anywhere in the title, so
        // "TAB" finds "New Tab". Empty text matches every command.
        if (typed.empty() || base::lowercased(command->title).find(typed) != std::string::npos) matching.push_back(entry);
    }
    const int count = static_cast<int>(matching.size());
    // The stored choice can point past the end after the list shrinks: with chosen 5 and three
    // matches, current becomes 2. No matches is handled apart, because std::clamp must not be
    // given an upper bound (-1) below its lower one (0).
    const int current = count == 0 ? 0 : std::clamp(chosen.get(), 0, count - 1);
    WindowServices captured = services;
    // The palette closes before the command runs. In the other order, a command that opens an
    // overlay of its own would have it closed again straight away.
    auto run = [captured](const ContributionRegistry::EntryRef& entry) {
        captured.state->overlay.set(WindowState::Overlay::none);
        runCommand(entry, captured.log);
    };
    std::vector<View> rows;
    for (int i = 0; i < count; ++i) {
        const auto* command = matching[static_cast<std::size_t>(i)]->contribution.as<Contribution::Command>();
        // Commands that can't run now stay in the list, greyed and not clickable, so a search by
        // name still finds them.
        const bool enabled = commandIsEnabled(*command);
        rows.push_back(Button([run, entry = matching[static_cast<std::size_t>(i)]] { run(entry); },
                              HStack({.alignment = VAlign::center, .spacing = 12},
                                     {Text(command->title).foreground(enabled ? theme.colors.text : theme.colors.tertiaryText),
                                      Spacer(),
                                      command->key ? Text(keyHint(*command->key)).font(theme.type.small.font())
                                                         .foreground(theme.colors.secondaryText)
                                                   : View()})
                                  .padding(EdgeInsets{6, 10, 6, 10})
                                  .frame({.maxWidth = infinity})
                                  .background(rowBackground(i == current)))
                           .buttonStyle(ButtonStyle::plain())
                           .disabled(!enabled)
                           .id(command->id));
    }
    // This row is only a message. The count stays 0, so it can't be chosen and Return has nothing
    // to run.
    if (rows.empty())
        rows.push_back(Text("No command matches").foreground(theme.colors.tertiaryText).padding(10).id("none"));
    // Copies of the state handles, so the callbacks below can read and write the typed text and
    // the choice without holding on to this view.
    State<int> choice = chosen;
    State<std::string> text = query;
    // Taken from the clamped position while the body is built, so Return runs the very row that is
    // drawn as chosen. It is empty when nothing matches.
    std::optional<ContributionRegistry::EntryRef> picked =
        count > 0 ? std::optional(matching[static_cast<std::size_t>(current)]) : std::nullopt;
    // The arrows step from the clamped position and stop at the ends without wrapping. With three
    // rows and current 2, down gives min(2, 3) = 2; at 0, up gives max(0, -1) = 0. With no rows
    // the inner max keeps the down arrow at 0 and not -1.
    View content = VStack({.alignment = HAlign::leading, .spacing = 10},
                          {TextField("Type a command", Binding<std::string>([text] { return text.get(); },
                                                                            [text, choice](std::string value) {
                                                                                text.set(std::move(value));
                                                                                // New text means a new list, so the choice goes back
                                                                                // to the first match; the old position would now
                                                                                // mark an unrelated command.
                                                                                choice.set(0);
                                                                            }))
                               .onSubmit([run, picked] {
                                   if (picked) run(*picked);
                               })
                               .frame({.maxWidth = infinity}),
                           ScrollView(VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(rows)).frame({.maxWidth = infinity}))
                               .frame({.maxWidth = infinity, .maxHeight = 360}),
                           keyOnly(KeyEquivalent::upArrow(), [choice, current] { choice.set(std::max(0, current - 1)); }),
                           keyOnly(KeyEquivalent::downArrow(),
                                   [choice, current, count] { choice.set(std::min(std::max(0, count - 1), current + 1)); })});
    return View(VEXOModal("Commands", 520, closeOverlay(services), [content] { return content.frame({.maxWidth = infinity}); }))
        .accessibilityContainer("Command Palette");
}

ui::View SearchView::body() const {
    const Appearance& theme = env()[vexoAppearance];
    WindowState& state = *services.state;
    // The results are read from a plain field further down, which can't announce a change. This
    // counter stands in for it and is raised each time the answer is replaced or cleared.
    state.answered.get();
    const bool searching = state.searching.get();
    const std::string searched = state.searched.get();
    WindowServices captured = services;
    State<std::string> text = query;
    Binding<std::string> typed([text] { return text.get(); },
                               [text, captured](std::string value) {
                                   // The field is updated at once, and each change also sets a
                                   // timer of 200 ms that acts only if the text is still the same.
                                   // Type "v" at 0 ms and "ve" at 120 ms: the timer at 200 finds
                                   // "ve" and does nothing, the one at 320 finds its own text and
                                   // starts the search.
                                   text.set(value);
                                   // Asked once the typing pauses.
                                   captured.loop->after(std::chrono::milliseconds(200), [text, captured, value] {
                                       if (text.get() == value) startSearch(captured, value);
                                   });
                               });
    std::vector<View> rows;
    for (const SearchGroup& group : state.answer) {
        rows.push_back(Text(group.title).font(theme.type.sidebarHeader.font()).foreground(theme.colors.secondaryText)
                           .padding(EdgeInsets{8, 10, 4, 10})
                           .id(group.provider));
        // Result ids are only told apart within their provider here, so the provider's id goes in
        // front: two providers may both return "1" without their rows sharing an id.
        for (const SearchResult& result : group.results)
            rows.push_back(Button([close = closeOverlay(services), open = result.open] {
                                      // Closing first leaves the result free to open something
                                      // over the window itself. A result without an open action
                                      // just closes the search.
                                      close();
                                      if (open) open();
                                  },
                                  HStack({.alignment = VAlign::center, .spacing = 8},
                                         {Symbol(result.symbol.empty() ? "doc" : result.symbol).foreground(theme.colors.secondaryText),
                                          VStack({.alignment = HAlign::leading, .spacing = 1},
                                                 {Text(result.title).foreground(theme.colors.text).lineLimit(1),
                                                  result.subtitle ? Text(*result.subtitle).font(theme.type.small.font())
                                                                        .foreground(theme.colors.secondaryText)
                                                                        .lineLimit(1)
                                                                  : View()}),
                                          Spacer()})
                                      .padding(EdgeInsets{5, 10, 5, 10})
                                      .frame({.maxWidth = infinity}))
                               .buttonStyle(ButtonStyle::plain())
                               .id(group.provider + "/" + result.id));
    }
    // The cases are tested in order, and a running search wins. Results of the query before stay
    // in the list under "Searching…", because the answer is replaced only when the new one
    // arrives. With results and no search running, the note is empty and left out.
    std::string note = searching ? "Searching…"
                       : searched.empty() ? "Type to search the threads, projects and everything plug-ins offer."
                       : rows.empty() ? "Nothing found for “" + searched + "”."
                                      : std::string();
    // Return starts the search at once and doesn't wait for the typing timer.
    View content = VStack({.alignment = HAlign::leading, .spacing = 10},
                          {TextField("Search", typed).onSubmit([text, captured] { startSearch(captured, text.get()); })
                               .frame({.maxWidth = infinity}),
                           note.empty() ? View() : Text(note).font(theme.type.small.font()).foreground(theme.colors.tertiaryText).id("note"),
                           rows.empty() ? View()
                                        : ScrollView(VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(rows))
                                                         .frame({.maxWidth = infinity}))
                                              .frame({.maxWidth = infinity, .maxHeight = 420})
                                              .id("results")});
    return View(VEXOModal("Search", 560, closeOverlay(services), [content] { return content.frame({.maxWidth = infinity}); })).accessibilityContainer("Search");
}

ui::View InboxView::body() const {
    const Appearance& theme = env()[vexoAppearance];
    // The items are read from the shared inbox and not from this state, so this read is what makes
    // the list follow changes to the inbox.
    services.state->inbox.get();
    const std::vector<Inbox::Item>& items = Inbox::shared()->items();
    std::vector<View> rows;
    for (const Inbox::Item& item : items) {
        // An item that waits for the person keeps its warning dot even after it has been read.
        // Otherwise unread items get the accent colour and read ones a clear dot, which still
        // takes its 8 points so the titles stay in line.
        const bool waits = item.kind == Inbox::Item::Kind::needsYou;
        // The button keeps the item's id and not a reference to the item, since the inbox can be
        // changed or cleared between this build and the click.
        rows.push_back(Button([close = closeOverlay(services), id = item.id] {
                                  close();
                                  Inbox::shared()->open(id);
                              },
                              HStack({.alignment = VAlign::top, .spacing = 8},
                                     {Circle().fill(waits ? theme.colors.warning
                                                          : item.read ? Color::clear() : theme.colors.accent)
                                          .frame({.width = 8, .height = 8})
                                          .padding(Edges::top, 4),
                                      VStack({.alignment = HAlign::leading, .spacing = 2},
                                             {Text(item.title).font(Font::system(13, FontWeight::medium)).foreground(theme.colors.text),
                                              item.body.empty() ? View()
                                                                : Text(item.body).font(theme.type.small.font())
                                                                      .foreground(theme.colors.secondaryText)
                                                                      .lineLimit(2)}),
                                      Spacer()})
                                  .padding(EdgeInsets{6, 10, 6, 10})
                                  .frame({.maxWidth = infinity}))
                           .buttonStyle(ButtonStyle::plain())
                           .accessibilityLabel(item.title)
                           .id(item.id));
    }
    View list = rows.empty() ? Text("Nothing in the inbox.").foreground(theme.colors.tertiaryText).id("empty")
                             : ScrollView(VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(rows)).frame({.maxWidth = infinity}))
                                   .frame({.maxWidth = infinity, .maxHeight = 420})
                                   .id("items");
    View content = VStack({.alignment = HAlign::leading, .spacing = 10},
                          {std::move(list),
                           HStack({.spacing = 8}, {Spacer(), Button("Mark All Read", [] { Inbox::shared()->markAllRead(); }),
                                                   Button("Clear", [] { Inbox::shared()->clear(); })})});
    return View(VEXOModal("Inbox", 480, closeOverlay(services), [content] { return content.frame({.maxWidth = infinity}); })).accessibilityContainer("Inbox");
}

ui::View SettingsView::body() const {
    const Appearance& theme = env()[vexoAppearance];
    services.state->contributions.get();
    std::vector<ContributionRegistry::EntryRef> panes = services.registry->ofKind(ContributionKind::settingsPanes);
    // The sort is stable, so panes with the same order stay as the registry lists them: orders 10,
    // 5, 10 come out as 5, then the two tens in their first sequence.
    std::ranges::stable_sort(panes, [](const auto& a, const auto& b) {
        return a->contribution.template as<Contribution::SettingsPane>()->order <
               b->contribution.template as<Contribution::SettingsPane>()->order;
    });
    std::string shown = services.state->settingsPane.get();
    // If the remembered pane isn't registered, or none was picked yet, the first one is shown.
    // Only the local copy changes: the remembered id stays in the state, so that pane is shown
    // again if it comes back.
    if (std::ranges::none_of(panes, [&](const auto& entry) { return entry->contribution.id() == shown; }))
        shown = panes.empty() ? std::string() : panes.front()->contribution.id();
    std::vector<View> list;
    View pane;
    for (const auto& entry : panes) {
        const auto* contribution = entry->contribution.as<Contribution::SettingsPane>();
        // An untitled pane is listed under its plug-in's id, written as a name ("lanes" as "Lanes").
        std::string title = contribution->title.value_or(entry->plugin);
        // Only the first letter is raised, so "git-lanes" is listed as "Git lanes". The check for
        // an empty title matters, because substr(1) on an empty string throws.
        if (!contribution->title && !title.empty()) {
            std::ranges::replace(title, '-', ' ');
            title = base::uppercased(title.substr(0, 1)) + title.substr(1);
        }
        const bool selected = contribution->id == shown;
        list.push_back(View(PageSidebarRow(title, std::nullopt, selected,
                                           [state = services.state, id = contribution->id] { state->settingsPane.set(id); }))
                           .id(contribution->id));
        // Only the selected pane's view is built; the others give just their row in the list.
        if (selected && contribution->view) {
            // The view comes from a contribution's own function. If that throws a standard
            // exception, it is logged and the pane stays blank, while the list beside it still
            // works for choosing another.
            try {
                pane = contribution->view().id(contribution->id);
            } catch (const std::exception& error) {
                if (services.log) services.log("settings.failed", contribution->id + ": " + error.what());
            }
        }
    }
    View content = HStack({.alignment = VAlign::top, .spacing = 16},
                          {VStack({.alignment = HAlign::leading, .spacing = 2}, std::move(list)).frame({.width = 170}),
                           Rectangle().fill(theme.colors.divider).frame({.width = 1, .maxHeight = infinity}),
                           ScrollView(std::move(pane).frame({.maxWidth = infinity, .alignment = Alignment::topLeading()}))
                               .frame({.maxWidth = infinity, .minHeight = 320, .maxHeight = 520})})
                       // The divider stretches to the pane beside it, not to the window.
                       .frame({.maxWidth = infinity, .maxHeight = 520});
    return View(VEXOModal("Settings", 760, closeOverlay(services), [content] { return content.frame({.maxWidth = infinity}); })).accessibilityContainer("Settings");
}

ui::View GeneralSettingsView::body() const {
    const Appearance& theme = env()[vexoAppearance];
    services.state->settings.get();
    services.state->contributions.get();
    std::optional<SettingValue> selected = services.setting ? services.setting(std::string(HostAppearance::styleSetting)) : std::nullopt;
    // No settings function, no stored value and a value that isn't a string all end up as the
    // empty id, which is the id of the Default row, so that row is the one marked.
    const std::string style = selected ? selected->asString().value_or("") : std::string();
    std::vector<std::pair<std::string, std::string>> styles{{"", "Default"}};
    for (const auto& entry : services.registry->ofKind(ContributionKind::styles))
        styles.emplace_back(entry->contribution.id(), entry->contribution.as<Contribution::Style>()->title);
    std::vector<View> choices;
    for (const auto& [id, title] : styles)
        choices.push_back(View(PageSidebarRow(title, std::optional<std::string>(id == style ? "checkmark" : "circle"), id == style,
                                              [set = services.setSetting, id] {
                                                  set(std::string(HostAppearance::styleSetting),
                                                      id.empty() ? std::nullopt : std::optional(SettingValue(id)));
                                              }))
                              .id(id.empty() ? "system" : id));
    // Copied into locals so that the binding's two functions hold the settings functions
    // themselves and not this view.
    auto setting = services.setting;
    auto set = services.setSetting;
    Binding<std::string> program(
        [setting] {
            // Looked up again on each read, with no copy kept here, so the field shows what the
            // settings hold.
            std::optional<SettingValue> value = setting ? setting("vexo.agents.claude") : std::nullopt;
            return value ? value->asString().value_or("") : std::string();
        },
        [set](std::string value) {
            // An emptied field passes nullopt and not an empty string, the same way the Default
            // style is chosen above.
            if (set) set("vexo.agents.claude", value.empty() ? std::nullopt : std::optional(SettingValue(value)));
        });
    return VStack({.alignment = HAlign::leading, .spacing = 10},
                  {Text("Style").font(theme.type.sidebarHeader.font()).foreground(theme.colors.secondaryText),
                   VStack({.alignment = HAlign::leading, .spacing = 2}, std::move(choices)).frame({.maxWidth = 320}),
                   Text("Claude Code program").font(theme.type.sidebarHeader.font()).foreground(theme.colors.secondaryText),
                   TextField("claude (found on the search path)", program).frame({.maxWidth = 420}),
                   Text("Agents started from now on run this program.").font(theme.type.small.font()).foreground(theme.colors.tertiaryText)});
}

}  // namespace vexo::host
