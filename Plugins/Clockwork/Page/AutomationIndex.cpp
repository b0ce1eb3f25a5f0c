// The automations index and the delete confirmation.

#include "Page/AutomationIndex.h"

#include "Page/FormComponents.h"
#include "Page/IndexRow.h"
#include "Store/AutomationStore.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Buttons.h"
#include "Kit/PageChrome.h"

#include "Base/CaseFolding.h"
#include "Base/TextCase.h"

#include "UI/Grid.h"
#include "UI/Periodic.h"
#include "UI/Presentations.h"
#include "UI/Scrolling.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <algorithm>
#include <limits>

namespace vexo::clockwork {

using namespace ui;

// These strings serve as the tab titles and as the values automationFilter() reads back, so the
// titles passed to the page header must match them exactly. The return after the switch covers a
// value outside the enumeration.
std::string_view toString(AutomationFilter filter) {
    switch (filter) {
    case AutomationFilter::all: return "All";
    case AutomationFilter::active: return "Active";
    case AutomationFilter::paused: return "Paused";
    }
    return "All";
}

std::optional<AutomationFilter> automationFilter(std::string_view text) {
    for (AutomationFilter filter : {AutomationFilter::all, AutomationFilter::active, AutomationFilter::paused})
        if (toString(filter) == text) return filter;
    return std::nullopt;
}

// Builds the list in two steps: project scope, filter and search drop automations first, then the
// rest are sorted by due time. The simple form and the due time travel with each entry, so the
// rows need not work them out again.
std::vector<IndexedAutomation> AutomationIndex::shown(Date now) const {
    const std::string q(base::trimHorizontalSpace(query.get()));
    const std::optional<std::string> project = store->scopedProject();
    const AutomationFilter chosen = filter.get();
    std::vector<IndexedAutomation> kept;
    for (const Automation& automation : store->list().get()) {
        if (project && !store->works(automation, *project)) continue;
        if (chosen == AutomationFilter::active && !automation.enabled) continue;
        if (chosen == AutomationFilter::paused && automation.enabled) continue;
        // Read even without a search, because the row takes it too. An automation that is not of
        // the simple shape has none, and is then found by its name alone.
        std::optional<SimpleAutomation> simple = SimpleAutomation::read(automation, now);
        if (!q.empty() && !base::containsCaseInsensitive(automation.name, q) &&
            !(simple && base::containsCaseInsensitive(simple->instructions, q)))
            continue;
        // Each due time is read once here, rather than at every comparison of the sort.
        std::optional<Date> due = automation.due();
        kept.push_back({automation, std::move(simple), due});
    }
    // No due time counts as the latest possible date, so those automations come last: with A due
    // at 9:00, B without a time and C due at 8:00, the order is C, A, B. Equal times fall back to
    // the name, and equal names keep the store's order.
    std::stable_sort(kept.begin(), kept.end(), [](const IndexedAutomation& a, const IndexedAutomation& b) {
        const Date left = a.due.value_or(Date::max()), right = b.due.value_or(Date::max());
        if (left != right) return left < right;
        return a.automation.name < b.automation.name;
    });
    return kept;
}

View AutomationIndex::tools() const {
    const Appearance& a = env()[vexoAppearance];
    std::vector<View> items;
    // The closures below hold the store weakly, so the controls do not keep it alive; once it is
    // gone they do nothing.
    std::weak_ptr<AutomationStore> weak = store;
    if (std::optional<std::string> name = store->enteredName()) {
        // The two tabs stand for one flag in the store. Any choice other than the project's name
        // turns on all projects.
        Binding<std::string> scope([weak, name = *name] {
            auto s = weak.lock();
            return s && s->allProjects().get() ? std::string("All projects") : name;
        },
                                   [weak, name = *name](std::string chosen) {
                                       if (auto s = weak.lock()) s->setAllProjects(chosen != name);
                                   });
        items.push_back(PageFilterTabs({*name, "All projects"}, scope));
    }
    // Text in the query keeps the field open even when searching is off, so a list narrowed by a
    // search always shows why.
    if (searching.get() || !query.get().empty()) {
        std::vector<View> field{
            Symbol("magnifyingglass").font(Font::system(11)).foreground(a.colors.tertiaryText),
            TextField("Search automations", query.binding())
                .font(Font::system(13))
                .focused(searchFocused.binding())
                .onExitCommand([query = query, searching = searching] {
                    query.set("");
                    searching.set(false);
                }),
        };
        if (!query.get().empty())
            field.push_back(Button([query = query] { query.set(""); },
                                   Symbol("xmark.circle.fill").font(Font::system(11)).foreground(a.colors.tertiaryText))
                                .buttonStyle(ButtonStyle::plain())
                                .accessibilityLabel("Clear Search"));
        items.push_back(HStack({.spacing = 6}, std::move(field))
                            .padding(Edges::horizontal, 10)
                            .frame({.width = 200, .height = 28})
                            .background(Capsule().fill(a.colors.controlFill))
                            .onAppear([focused = searchFocused] { focused.set(true); }));
    } else {
        items.push_back(PageHeaderButton("magnifyingglass", "Search", false, [searching = searching] { searching.set(true); }));
    }
    items.push_back(Button([weak] { if (auto s = weak.lock()) s->setEditing(AutomationStore::Editing::fresh()); },
                           HStack({.spacing = 4}, {Symbol("plus"), Text("New automation")}))
                        .buttonStyle(VEXOPrimaryButtonStyle(30)));
    return Group(std::move(items));
}

// Tells a store with no automations at all from a list that was narrowed to nothing. In the second
// case the reasons are tried in order: the query, then the filter ("None paused"), and with
// neither of them only the project scope is left to explain it.
View AutomationIndex::empty() const {
    const Appearance& a = env()[vexoAppearance];
    std::vector<View> lines{
        Symbol("clock.arrow.circlepath").font(Font::system(28, FontWeight::light)).foreground(a.colors.tertiaryText)};
    if (store->list().get().empty()) {
        lines.push_back(Text("No automations yet").font(Font::system(17, FontWeight::semibold)));
        lines.push_back(Text("Give Claude instructions to run on a schedule, like a daily summary of what changed.")
                            .font(Font::system(13))
                            .foreground(a.colors.secondaryText));
    } else {
        std::string line;
        if (!query.get().empty()) line = "No automations match \u201c" + query.get() + "\u201d";
        else if (filter.get() != AutomationFilter::all) line = "None " + base::lowercased(toString(filter.get()));
        else line = "None in " + store->enteredName().value_or("");
        lines.push_back(Text(std::move(line)).font(Font::system(15, FontWeight::semibold)));
    }
    return VStack({.spacing = 10}, std::move(lines))
        .multilineTextAlignment(TextAlignment::center)
        .frame({.maxWidth = std::numeric_limits<double>::infinity()});
}

View AutomationIndex::body() const {
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<IndexedAutomation> listed = shown(viewNow());
    // The header counts everything in the store, whatever the scope, filter or search leave in the
    // list.
    const auto count = static_cast<std::int64_t>(store->list().get().size());
    Binding<std::string> tab([filter = filter] { return std::string(toString(filter.get())); },
                             [filter = filter](std::string chosen) {
                                 filter.set(automationFilter(chosen).value_or(AutomationFilter::all));
                             });
    std::vector<View> column{View(PageHeader("Automations", count, {"All", "Active", "Paused"}, tab,
                                             [self = *this] { return self.tools(); }))};
    if (!listed.empty()) {
        // One column built only as far as the page shows, so a long list costs what is on screen.
        auto items = std::make_shared<const std::vector<IndexedAutomation>>(std::move(listed));
        auto row = [store = store, deleting = deleting, items](std::size_t i) {
            const IndexedAutomation& item = (*items)[i];
            // The delete action does not remove anything itself. It puts a copy of the automation
            // into the deleting state, which brings up the confirmation wrapped around the page
            // below.
            return View(IndexRow{store, item.automation, i + 1 == items->size(),
                                 [deleting, automation = item.automation] { deleting.set(automation); }, item.simple,
                                 item.due})
                .id(item.automation.id.toString());
        };
        column.push_back(LazyVGrid({.columns = {.minimum = 0, .maximum = infinity, .spacing = 0},
                                    .alignment = HAlign::leading,
                                    .spacing = 0},
                                   items->size(), std::move(row))
                             .background(boxOutline())
                             .padding(Edges::top, 20));
    } else {
        column.push_back(empty().padding(Edges::top, 70));
    }
    column.push_back(Spacer().frame({.height = 40}));
    View page = ScrollView(VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(column))
                               .frame({.maxWidth = PageHeader::maxWidth})
                               .padding(Edges::horizontal, 36)
                               .padding(Edges::top, 34)
                               .frame({.maxWidth = infinity}));
    return deleteConfirm(std::move(page), deleting.binding(), store);
}

// The target drives the dialog: it is up while an automation is held there, and clearing the
// target takes it down.
View deleteConfirm(View view, Binding<std::optional<Automation>> target, const std::shared_ptr<AutomationStore>& store) {
    const std::optional<Automation> pending = target.get();
    // Dismissing the dialog clears the target. A write of true is ignored, as there would be no
    // automation to ask about; the dialog is raised by setting the target.
    Binding<bool> shown([target] { return target.get().has_value(); },
                        [target](bool up) {
                            if (!up) target.set(std::nullopt);
                        });
    std::weak_ptr<AutomationStore> weak = store;
    ConfirmationDialog dialog{
        "Delete \u201c" + (pending ? pending->name : std::string()) + "\u201d?",
        {DialogAction{"Delete", ButtonRole::destructive,
                      [target, weak] {
                          // The target is read again on the press, not taken from the copy used
                          // for the title. Removal goes by id and needs the store to be alive
                          // still; the target is cleared either way, so the dialog does not stay
                          // up.
                          auto held = target.get();
                          auto s = weak.lock();
                          if (held && s) s->remove(held->id);
                          target.set(std::nullopt);
                      }}},
        "It won't run again. Threads it started stay."};
    return confirmationDialog(std::move(view), shown, std::move(dialog));
}

}  // namespace vexo::clockwork
