// Drawing the lead row, its drag and its context menu.

#include "Lead/LeadRow.h"

#include "Lead/LeadOpenItems.h"
#include "Lead/LeadStore.h"
#include "Sidebar/ChatRow.h"
#include "Store/ChatStore.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Controls.h"
#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/Projects.h"
#include "Kit/ThreadDrag.h"

#include "UI/ButtonStyle.h"
#include "UI/Menus.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <limits>

namespace vexo::parley {

using namespace ui;

View LeadRow::body() const {
    const Appearance& a = env()[vexoAppearance];
    const PageSidebarMetrics& m = a.shell.pageSidebar;
    // `lead` may be empty, and the row is drawn all the same: it then shows "Not started", and a
    // press or a drag still works because both pass the project, not this id.
    const std::optional<std::string> lead = store->leads->thread(project);
    // Only a thread the store knows has a state to tell; any other lead has not started.
    const bool known = lead && (store->item(*lead) || store->sessions.get().contains(SessionID(*lead)));
    // An id the store does not know is passed as no thread, so `leadStatus` returns "Not started"
    // without an activity, and neither the shimmer nor the indicator appears.
    const LeadStatus status = store->leadStatus(known ? lead : std::nullopt);
    const bool working = status.activity && status.activity->state() == SessionActivity::State::working;
    const std::optional<std::string>& page = store->currentPage.get();
    // The page id alone would mark the lead row of every project, so the route must also name this
    // one: for the project "/work/app" it has to be "project//work/app".
    const bool selected = page && *page == ChatStore::projectPageID &&
                          store->scope()->pages()->route() == "project/" + project;

    View label =
        HStack({.alignment = VAlign::center, .spacing = m.rowIconSpacing},
               {
                   Symbol("person.crop.circle.badge.checkmark")
                       .font(Font::system(m.rowIconSize))
                       .foreground(a.colors.secondaryText)
                       .frame({.width = m.rowIconWidth}),
                   VStack({.alignment = HAlign::leading, .spacing = 1},
                          {
                              Text("Lead")
                                  .font(m.rowFont.font())
                                  .foreground(a.selectedRowText(selected, a.colors.text))
                                  .lineLimit(1),
                              vexoShimmer(Text(status.text).font(Font::system(a.type.small.size)).lineLimit(1), working,
                                          a.colors.tertiaryText, a.colors.secondaryText),
                          }),
                   Spacer(4),
                   LeadIndicator(status.activity),
               })
            .padding(EdgeInsets{.top = 5, .leading = m.rowPadding, .bottom = 5, .trailing = m.rowPadding})
            // A spacer fills the row across the panel.
            .frame({.maxWidth = std::numeric_limits<double>::infinity(), .minHeight = m.rowHeight,
                    .alignment = Alignment::leading()})
            .contentShape(Rectangle())
            .background(View(VEXORowBackground(selected, hover.get(), m.rowRadius, std::nullopt, std::nullopt)));

    // The press, drag and menu actions outlive this call, so they capture these copies and not the
    // row itself.
    const std::shared_ptr<ChatStore> target = store;
    const std::string folder = project;
    std::vector<View> menu;
    // This is stricter than the status check above: a lead known only from a live session shows
    // its state but gets no open items, just the reset entry, which is always offered.
    if (lead && store->item(*lead)) {
        menu = LeadOpenItems{store, *lead}.items();
        menu.push_back(Divider());
    }
    menu.push_back(Button("Start a New Conversation", [target, folder] { target->leads->reset(folder); }));

    // The copy refers to the same state, so setting it from the hover callback changes the value
    // the row background reads at the next draw.
    const State<bool> hovering = hover;
    View row = Button([target, folder] { target->leads->focus(folder); }, std::move(label))
        .buttonStyle(ButtonStyle::plain())
        .onHover([hovering](bool inside) { hovering.set(inside); })
        .onDrag([target, folder] {
            // The thread is claimed here, inside the callback, so drawing the row claims nothing.
            // The dragged id comes from `claim` and not from `lead`, which may be empty.
            return ChatRow::provider(ThreadDrag{.thread = target->leads->claim(folder), .folder = folder, .title = "Lead"});
        })
        .help("Talk to " + lastPathComponent(project) + "'s lead (Ctrl+Shift+O)")
        .accessibilityLabel("Lead, " + status.text)
        .contextMenu(std::move(menu));
    // The selected mark is otherwise only visual, in the background and text colour, so it is
    // added for assistive technology too.
    if (selected) return std::move(row).accessibility({.selected = true});
    return row;
}

}  // namespace vexo::parley
