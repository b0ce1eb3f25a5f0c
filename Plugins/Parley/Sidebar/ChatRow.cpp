// The thread row: its look, status, age text, context menu and drag item.

#include "Sidebar/ChatRow.h"

#include "Store/ChatRoute.h"
#include "Store/ChatStore.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Controls.h"
#include "Kit/Opening.h"
#include "Kit/ThreadMove.h"

#include "Base/UserFolders.h"
#include "UI/ButtonStyle.h"
#include "UI/Controls.h"
#include "UI/Menus.h"
#include "UI/ModifierKeys.h"
#include "UI/Periodic.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

namespace vexo::parley {

using namespace ui;

namespace {

// Builds one thread's row as a plain button: the label holds the title and a status mark, and the
// button carries the hover tracking, tooltip, context menu and drag. The pointer's hover state
// feeds both the row background and the status, which drops the age while the pointer is over the
// row. Opening, renaming and deleting go through the store, where the last two merely set the item
// concerned.
constexpr std::int64_t secondsPerMinute = 60;
constexpr std::int64_t secondsPerHour = 3600;
constexpr std::int64_t secondsPerDay = 86400;
constexpr std::int64_t secondsPerWeek = 604800;

}  // namespace

std::string ChatRow::age(base::Date date) { return age(date, viewNow()); }

// Each test relies on the ones before it having failed, so the units must stay in rising order.
// For a date 90000 seconds back, the minute, hour and day limits are passed, the week limit is
// not, and 90000 / 86400 cuts to "1d".
std::string ChatRow::age(base::Date date, base::Date now) {
    // Whole seconds, cut towards zero like the units below.
    const std::int64_t s = std::chrono::duration_cast<std::chrono::seconds>(now - date).count();
    // A future date gives a negative count, which this first test catches before any division.
    if (s < secondsPerMinute) return "now";
    if (s < secondsPerHour) return std::to_string(s / secondsPerMinute) + "m";
    if (s < secondsPerDay) return std::to_string(s / secondsPerHour) + "h";
    if (s < secondsPerWeek) return std::to_string(s / secondsPerDay) + "d";
    return std::to_string(s / secondsPerWeek) + "w";
}

PasteboardItem ChatRow::provider(const ThreadDrag& drag) { return PasteboardItem{{ThreadDrag::pasteboardType(), drag.data()}}; }

// The first match wins: blocked, working, nothing while hovered or selected, then the age. The
// activity marks are tested before the hover, so they stay visible under the pointer.
View ChatRow::status() const {
    const Appearance& a = env()[vexoAppearance];
    if (item.activity && item.activity->state() == SessionActivity::State::blocked)
        return Circle().fill(a.colors.accent).frame({.width = 7, .height = 7}).help("Waiting for you");
    if (item.activity && item.activity->state() == SessionActivity::State::working)
        return ProgressView(ControlSize::mini).help("Working");
    if (hover.get() || selected) return View();
    // Kept whole on its line: a long title gives way instead.
    return Text(age(item.updated))
        .font(Font::system(a.type.small.size))
        .foreground(a.colors.tertiaryText)
        .fixedSize();
}

// The actions run later than this call, so they capture copies of the store pointer and of the id
// or item, and none refers back to the row.
std::vector<View> ChatRow::menu() const {
    const std::shared_ptr<ChatStore>& s = store;
    const ChatItem& i = item;
    std::vector<View> items{
        Button("Open in This Workspace", [s, id = i.id] { s->open(ChatRoute::thread(id), ThreadPlacement::focusedPane); }),
        Button("Open to the Side", [s, id = i.id] { s->open(ChatRoute::thread(id), ThreadPlacement::splitRight); }),
        Divider(),
        Button("Rename\u2026", [s, i] { s->renaming.set(i); }),
        Menu("Move to Project", {View(MoveToProjectItems(s->scope(), i.id, i.title, i.folder))}),
        Button("Open as Terminal", [s, id = i.id] { s->showTerminal(id); }),
        Button("Copy Session ID", [id = i.id] { ChatStore::copy(id); }),
    };
    // The folder is optional and is dereferenced in the capture itself, so the entry has to be
    // built inside this check.
    if (i.folder)
        items.push_back(Button("Reveal Folder in File Manager",
                               [folder = *i.folder] { revealFolder(folder); }));
    items.push_back(Divider());
    items.push_back(Button([s, i] { s->deleting.set(i); }, Text("Delete\u2026"), ButtonRole::destructive));
    return items;
}

View ChatRow::body() const {
    const Appearance& a = env()[vexoAppearance];
    const PageSidebarMetrics& m = a.shell.pageSidebar;
    std::string tooltip = item.title;
    if (item.folder) tooltip += "\n" + base::abbreviatingHome(*item.folder);

    // The indent widens the leading padding only, and the background comes after padding and
    // frame, so an indented row still highlights over its full width.
    View label = HStack({.alignment = VAlign::center, .spacing = 6},
                        {Text(item.title)
                             .font(m.rowFont.font())
                             .lineLimit(1)
                             .truncationMode(TruncationMode::tail)
                             .foreground(a.selectedRowText(selected, a.colors.text)),
                         Spacer(4), status()})
                     .padding(EdgeInsets{0, m.rowPadding + indent, 0, m.rowPadding})
                     .frame({.maxWidth = infinity, .minHeight = m.rowHeight, .alignment = Alignment::leading()})
                     .contentShape(Rectangle())
                     .background(VEXORowBackground(selected, hover.get(), m.rowRadius, std::nullopt, std::nullopt));

    const ThreadDrag drag{item.id, item.folder, item.title};
    View row = Button(
               [s = store, id = item.id] {
                   // The modifier is read at the click, not when the row is built, so holding
                   // Option at that moment picks the focused pane.
                   const bool option = contains(currentModifierKeys(), EventModifiers::option);
                   s->open(ChatRoute::thread(id), option ? ThreadPlacement::focusedPane : ThreadPlacement::automatic);
               },
               std::move(label))
        .buttonStyle(ButtonStyle::plain())
        .onHover([hover = hover](bool inside) { hover.set(inside); })
        .help(std::move(tooltip))
        .contextMenu(menu())
        .onDrag([drag] { return provider(drag); });
    if (selected) return std::move(row).accessibility({.selected = true});
    return row;
}

}  // namespace vexo::parley
