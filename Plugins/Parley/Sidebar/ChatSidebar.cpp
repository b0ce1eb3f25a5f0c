// The threads sidebar: its lists, sections, header button and "Show more".

#include "Sidebar/ChatSidebar.h"

#include "Lead/LeadRow.h"
#include "Sidebar/ChatRow.h"
#include "Sidebar/SectionHeader.h"
#include "Sidebar/SidebarButton.h"
#include "Store/ChatStore.h"

#include "Kit/AppearanceCenter.h"

#include "UI/ButtonStyle.h"
#include "UI/Scrolling.h"
#include "UI/Views.h"

#include <iterator>

namespace vexo::parley {

using namespace ui;

namespace {

// Fills one scrolling list from the store's scoped items in two passes. The first lifts blocked
// threads under "Needs you" and collects their ids; the second puts the remaining items under
// "Threads" and skips those ids, so a thread is not listed in both. The focused project, when
// there is one, adds its lead row on top, and the new-thread button stays outside the scroll view.
bool waitsOnPerson(const ChatItem& item) {
    return item.activity && item.activity->state() == SessionActivity::State::blocked;
}

}  // namespace

// While the page is not shown no row is selected, whatever the route says. A route to the
// new-thread form has no thread id, and an empty optional equals no string.
bool ChatSidebar::isSelected(const ChatItem& item) const {
    if (!store->pageShown.get()) return false;
    return store->route.get().threadID() == item.id;
}

// The limit counts rows actually added, not items visited. With a limit of 40 and 50 items of
// which 3 are excluded, 40 of the other 47 are shown.
std::vector<View> ChatSidebar::threads(const std::vector<const ChatItem*>& items,
                                       const std::set<std::string>& excluding) const {
    const Appearance& a = env()[vexoAppearance];
    const PageSidebarMetrics& m = a.shell.pageSidebar;
    const std::size_t limit = recentLimit.get();
    std::vector<View> section{View(SectionHeader("Threads", [] { return View(); })).id("threads")};
    std::size_t shown = 0;
    for (const ChatItem* item : items) {
        if (shown == limit) break;
        if (excluding.contains(item->id)) continue;
        ++shown;
        // The id ties the row to its thread rather than to its place in the list, and Equatable
        // lets an unchanged row skip its body.
        section.push_back(Equatable(ChatRow(store, *item, isSelected(*item))).id(item->id));
    }
    // The surrounding list already pads by the row inset, so subtracting it here puts the text at
    // the full leading inset, in line with the section title.
    if (shown == 0)
        section.push_back(Text(store->focused.get() ? "No threads in this project yet" : "No threads yet")
                              .font(m.noteFont.font())
                              .foreground(a.colors.tertiaryText)
                              .padding(Edges::horizontal, m.leading - m.rowInset)
                              .padding(Edges::vertical, 5));
    // Fewer rows than the limit means the items ran out, so no button is needed. A click adds to
    // the value current at that time, 40 becoming 80, then 120.
    if (shown == limit)
        section.push_back(Button([limit = recentLimit] { limit.set(limit.get() + rowsPerPage); },
                                 Text("Show more")
                                     .font(Font::system(a.type.small.size))
                                     .foreground(a.colors.secondaryText)
                                     .padding(Edges::horizontal, 10)
                                     .padding(Edges::vertical, 6))
                              .buttonStyle(ButtonStyle::plain())
                              .id("show-more"));
    return section;
}

View ChatSidebar::body() const {
    const Appearance& a = env()[vexoAppearance];
    const PageSidebarMetrics& m = a.shell.pageSidebar;
    const std::vector<const ChatItem*> items = store->scopedItemRefs();
    const std::optional<Project>& project = store->focused.get();

    std::vector<View> list;
    if (project) list.push_back(View(LeadRow{.store = store, .project = project->path}).padding(Edges::top, 2).id("lead"));
    std::set<std::string> waiting;
    for (const ChatItem* item : items) {
        if (!waitsOnPerson(*item)) continue;
        // An empty set doubles as the sign that the title has not been added yet, so this test
        // must come before the insert below. With no blocked thread the section is absent
        // altogether.
        if (waiting.empty()) list.push_back(View(SectionHeader("Needs you", [] { return View(); })).id("needs-you"));
        waiting.insert(item->id);
        list.push_back(Equatable(ChatRow(store, *item, isSelected(*item))).id(item->id));
    }
    // Needs the complete set of waiting ids, so it has to follow the loop above.
    std::vector<View> section = threads(items, waiting);
    list.insert(list.end(), std::make_move_iterator(section.begin()), std::make_move_iterator(section.end()));

    const std::shared_ptr<ChatStore>& s = store;
    const std::string help = project ? "New thread in " + project->name() + " (Ctrl+N)" : "New thread (Ctrl+N)";
    View header = View(SidebarButton("New thread", "square.and.pencil", std::nullopt, false, 0, false,
                                     [s] { s->newChat(std::nullopt); }))
                      .help(help)
                      .padding(Edges::horizontal, m.rowInset);
    return VStack({.alignment = HAlign::leading, .spacing = 0},
                  {std::move(header),
                   ScrollView(VStack({.alignment = HAlign::leading, .spacing = 1}, std::move(list))
                                  .padding(Edges::horizontal, m.rowInset)
                                  .padding(Edges::bottom, 12)
                                  .frame({.maxWidth = infinity, .alignment = Alignment::leading()}))})
        .padding(Edges::top, 2)
        .frame({.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading()})
        .accessibilityContainer("Threads");
}

}  // namespace vexo::parley
