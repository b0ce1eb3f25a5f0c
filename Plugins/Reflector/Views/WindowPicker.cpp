// The window picker's view: its header with the query field, its states and its grouped list (the
// shared selectable list, whose arrow keys move the picker's selection), and the once-a-second
// refresh.

#include "Views/WindowPicker.h"

#include "Mirrors/MirrorServices.h"
#include "Views/PickerRules.h"
#include "Views/StateView.h"
#include "Views/WindowRow.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"

#include "Runtime/Sleep.h"
#include "UI/Environment.h"
#include "UI/Keyboard.h"
#include "UI/SelectableList.h"
#include "UI/Shape.h"
#include "UI/TextFieldStyle.h"
#include "UI/Views.h"

#include <chrono>

namespace reflector {

using namespace vexo::ui;
using vexo::MirrorWindow;

namespace {

// Runs the picker on shared State values: listing, query, selection, focus and scroll position.
// The constructor takes the first listing, and a task merges in a new one each second. Typing sets
// the query and selects its first match, the list's keys move that same selection, and a changed
// selection scrolls its row into sight. Return in the field and a pick in the list both end in
// `pick`. Rows are named "window-" plus the window id, and selecting, scrolling and picking all
// rely on that one form.
std::string rowID(std::uint32_t windowID) { return "window-" + std::to_string(windowID); }

// The way back from rowID: "window-42" gives 42, and an id without the prefix gives none.
std::optional<std::uint32_t> windowOfRow(const std::string& id) {
    constexpr std::string_view prefix = "window-";
    if (!id.starts_with(prefix)) return std::nullopt;
    // std::stoul throws when no digits follow the prefix or the number doesn't fit; both come out
    // as no window.
    try {
        return static_cast<std::uint32_t>(std::stoul(id.substr(prefix.size())));
    } catch (const std::exception&) {
        return std::nullopt;  // not a row of this list
    }
}

// The arguments are taken by value because the coroutine outlives the call that starts it. The
// loop has no end of its own, so stopping it is up to the task's owner.
vexo::rt::Task<void> refresh(State<std::vector<MirrorWindow>> windows, std::shared_ptr<MirrorServices> mirrors) {
    vexo::rt::MainLoop& loop = vexo::MainThread::loop();
    for (;;) {
        // Sleeps before the first listing, since the constructor has just taken one.
        co_await vexo::rt::sleep(loop, std::chrono::seconds(1));
        std::vector<MirrorWindow> merged = keepingOrder(windows.get(), mirrors->list());
        // The merge keeps the old order, so windows that only changed their stacking compare equal
        // and the state isn't written. A new title, size or window does get through.
        if (merged != windows.get()) windows.set(std::move(merged));
    }
}

}  // namespace

// `windows` reads this->mirrors because the parameter of that name has been moved from by then.
// Members are initialised in the order they are declared, so `mirrors` must be declared before
// `windows`.
WindowPicker::WindowPicker(std::function<void(const MirrorWindow&)> pick, std::function<void()> openApp,
                           std::function<void()> cancel, std::shared_ptr<MirrorServices> mirrors)
    : pick(std::move(pick)), openApp(std::move(openApp)), cancel(std::move(cancel)), mirrors(std::move(mirrors)),
      windows(this->mirrors->list()) {}

View WindowPicker::header() const {
    const vexo::Appearance& theme = env()[vexo::vexoAppearance];
    const State<std::string> text = query;
    const State<std::optional<std::uint32_t>> selected = selection;
    const State<std::vector<MirrorWindow>> listing = windows;
    // A new query selects its first match, even when the selected window still matches.
    Binding<std::string> typed([text] { return text.get(); },
                               [text, selected, listing](std::string value) {
                                   // Worked out before the next line moves `value` away.
                                   std::vector<MirrorWindow> matches = shownWindows(listing.get(), value);
                                   text.set(std::move(value));
                                   // No match clears the selection, and Return then picks nothing.
                                   selected.set(matches.empty() ? std::nullopt : std::optional(matches.front().windowID));
                               });
    const State<bool> focused = fieldFocused;
    // Reads listing, query and selection when Return is pressed, not when the header is built, so
    // it works on the latest refresh. If the selected window has closed since, the first match is
    // picked.
    auto submit = [listing, text, selected, pick = pick] {
        if (std::optional<MirrorWindow> window = submittedWindow(shownWindows(listing.get(), text.get()), selected.get()))
            pick(*window);
    };
    return HStack({.spacing = 8},
                  {Symbol("magnifyingglass").foreground(theme.colors.tertiaryText),
                   TextField("Show a window", std::move(typed))
                       .font(theme.type.body.font())
                       .environment(textFieldStyleKey, TextFieldStyle::plain)
                       .focused(Binding<bool>([focused] { return focused.get(); }, [focused](bool on) { focused.set(on); }))
                       .onSubmit(submit)
                       .onExitCommand(cancel)
                       .accessibilityLabel("Filter windows")
                       .frame({.maxWidth = infinity}),
                   Button("Open App\u2026", openApp).font(theme.type.small.font())})
        .padding(Edges::horizontal, 14)
        .frame({.height = 40});
}

View WindowPicker::list(const std::vector<MirrorWindow>& shown) const {
    const vexo::Appearance& theme = env()[vexo::vexoAppearance];
    std::vector<ListSection> sections;
    for (const PickerGroup& group : groupedWindows(shown)) {
        std::vector<SelectableRow> rows;
        for (const MirrorWindow& window : group.windows)
            rows.push_back({rowID(window.windowID), View(WindowRow(window)),
                            window.appName + ", " + (window.title.empty() ? "untitled" : window.title)});
        // Sections are keyed by pid rather than app name, so two running copies of one app stay
        // apart.
        sections.push_back(ListSection{
            std::to_string(group.pid),
            HStack({.spacing = 6}, {AppIcon(*mirrors, group.pid).frame({.width = 14, .height = 14}), Text(group.app)})
                .foreground(theme.colors.secondaryText),
            std::move(rows)});
    }
    // The list's selection is the picker's: a row the list's own keys reach is selected here too.
    const State<std::optional<std::uint32_t>> selected = selection;
    // Translates between the list's text row ids and the picker's window numbers; a row id that
    // can't be read back clears the selection.
    Binding<std::optional<std::string>> bound(
        [selected]() -> std::optional<std::string> {
            return selected.get() ? std::optional(rowID(*selected.get())) : std::nullopt;
        },
        [selected](std::optional<std::string> id) { selected.set(id ? windowOfRow(*id) : std::nullopt); });
    SelectableList chooser(std::move(sections), std::move(bound));
    chooser.keepsEnds = true;
    // Holds its own copy of `shown`, so a pick resolves against the rows as drawn even if a
    // refresh has changed the listing since. An id not among them picks nothing.
    chooser.onPick = [pick = pick, shown](const std::string& id) {
        for (const MirrorWindow& window : shown)
            if (rowID(window.windowID) == id) return pick(window);
    };
    // The same State that body() writes when the selection changes; through this binding the list
    // follows that request and reports its own scrolling back.
    const State<ScrollPosition> position = scroll;
    return View(std::move(chooser))
        .scrollPosition(Binding<ScrollPosition>([position] { return position.get(); },
                                                [position](ScrollPosition value) { position.set(std::move(value)); }));
}

View WindowPicker::body() const {
    const vexo::Appearance& theme = env()[vexo::vexoAppearance];
    const std::vector<MirrorWindow> shown = shownWindows(windows.get(), query.get());
    View content;
    // The unfiltered listing is tested first, so with no windows at all the screen says so, even
    // while a query is typed, instead of blaming the query.
    if (windows.get().empty())
        content = StateView("macwindow", "No Windows", "Other apps' windows show up here when they're open on this desktop.",
                            {Button("Open App\u2026", openApp)});
    else if (shown.empty())
        content = StateView("magnifyingglass", "No Matches", "No window's app or title has \u201C" + query.get() + "\u201D.", {});
    else
        content = list(shown);

    const State<std::optional<std::uint32_t>> selected = selection;
    const State<std::string> text = query;
    const State<std::vector<MirrorWindow>> listing = windows;
    const State<bool> focused = fieldFocused;
    const State<ScrollPosition> position = scroll;
    return VStack({.spacing = 0},
                  {header(), Rectangle().fill(theme.colors.separator).frame({.height = 1}),
                   std::move(content).frame({.maxWidth = infinity, .maxHeight = infinity})})
        .onAppear([focused, selected, text, listing] {
            focused.set(true);
            // A selection made earlier is kept when the view appears again; only an empty one is
            // filled with the first match, so Return has a visible target from the start.
            if (selected.get()) return;
            std::vector<MirrorWindow> matches = shownWindows(listing.get(), text.get());
            if (!matches.empty()) selected.set(matches.front().windowID);
        })
        .onChange(selection.get(), std::function<void(const std::optional<std::uint32_t>&, const std::optional<std::uint32_t>&)>(
                                       [position](const std::optional<std::uint32_t>&, const std::optional<std::uint32_t>& now) {
                                           // A cleared selection has no row to show, so the list
                                           // stays where it is.
                                           if (!now) return;
                                           // Into sight with the least move: a row in sight stays put.
                                           ScrollPosition request = position.get();
                                           // Must be the id the row was built with in list(),
                                           // which is why both go through rowID.
                                           request.scrollIntoView(rowID(*now));
                                           position.set(std::move(request));
                                       }))
        .task("refresh", [listing, services = mirrors] { return refresh(listing, services); });
}

}  // namespace reflector
