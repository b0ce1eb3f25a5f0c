// The room header and the invite popover.

#include "Views/Header.h"

#include "Views/Avatar.h"
#include "Views/StatusPill.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Opening.h"
#include "Kit/Pasteboard.h"

#include "Base/BidiControls.h"
#include "UI/Menus.h"
#include "UI/Presentations.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

namespace chambers {

using namespace vexo::ui;

// Builds the strip above a room and its invite popover. Header::body() reads the model for the
// name and the list of rooms, and the connection for the status, project and people; picking a
// listed room calls switchTo() on the model. Both views need an account to form the room's web
// address, because its origins go into webURL(), so the browser button and the copy row exist only
// while one is present.
std::string Header::shortTitle(const std::string& title) {
    // Cutting at the shorter of the two lengths keeps substr() in range; a title no longer than
    // the prefix comes out empty.
    return title.substr(std::min(title.size(), RoomDirectory::titlePrefix.size()));
}

View Header::body() const {
    const vexo::Appearance& a = env()[vexo::vexoAppearance];
    std::vector<View> roomItems;
    const std::vector<RoomRef>& rooms = model->rooms.get();
    // Each button copies its room, since it may be pressed after the model has replaced the list
    // this loop refers to.
    for (const RoomRef& listed : rooms)
        roomItems.push_back(Button(shortTitle(listed.title), [model = model, listed] { model->switchTo(listed); }));
    std::optional<vexo::Account> account = model->account();
    model->signIn.get();  // redrawn when the account changes

    // The closures below outlive this call, so they capture copies of the state and of the shared
    // pointers and never this.
    auto shown = inviting;
    auto popoverModel = model;
    auto popoverRoom = room;
    // The button toggles the same state that the popover is bound to, so a second press closes it.
    View invite = popover(Button([shown] { shown.set(!shown.get()); },
                                 HStack({.alignment = VAlign::center, .spacing = 4}, {Symbol("person.badge.plus"), Text("Invite")})),
                          inviting.binding(),
                          [popoverModel, popoverRoom] { return View(InvitePopover{popoverModel, popoverRoom}); });

    // Left as an empty view when signed out, so the row below can take it in either case.
    View browser;
    if (account)
        browser = Button([url = room->ref().webURL(account->origins)] { vexo::openWithDefaultApplication(url); },
                         Symbol("safari"))
                      .help("Open this room in the browser");

    // The Rooms menu needs at least two entries to be enabled. The model's list is empty until its
    // lookup has fetched the directory, and stays so when that fails, so the menu is disabled then
    // too. Bidirectional controls are taken out of the name because they could reorder the text on
    // screen.
    return HStack({.alignment = VAlign::center, .spacing = 10},
                  {
                      VStack({.alignment = HAlign::leading, .spacing = 2},
                             {
                                 HStack({.alignment = VAlign::center, .spacing = 8},
                                        {Text(vexo::base::withoutBidiControls(model->name.get())).font(a.type.title.font()),
                                         StatusPill{room->status.get()}}),
                                 Text(room->ref().project).font(a.type.small.font()).foreground(a.colors.secondaryText),
                             }),
                      Spacer(),
                      AvatarStack{room->everyone(), 22},
                      Menu("Rooms", HStack({.alignment = VAlign::center, .spacing = 4}, {Symbol("square.stack"), Text("Rooms")}),
                           std::move(roomItems))
                          .fixedSize()
                          .disabled(rooms.size() < 2),
                      std::move(invite),
                      std::move(browser),
                  })
        .padding(EdgeInsets{10, 16, 10, 16})
        .buttonStyle(ButtonStyle::borderless());
}

// The explanation is shown in any case; the address row is added only with an account.
View InvitePopover::body() const {
    const vexo::Appearance& a = env()[vexo::vexoAppearance];
    std::vector<View> items{
        Text("Invite to " + model->name.get()).font(a.type.title.font()),
        Text("Anyone with access to " + room->ref().project + " can join here or open the room in a browser.")
            .font(a.type.small.font())
            .foreground(a.colors.secondaryText)
            .fixedSize(false, true),
    };
    if (std::optional<vexo::Account> account = model->account()) {
        // The address is made once here, so the text shown and the text copied are the same. It is
        // cut in the middle when too long, which keeps both its start and its end visible, while
        // the button still copies it whole.
        std::string address = room->ref().webURL(account->origins).string();
        auto done = copied;
        items.push_back(HStack({
            Text(address).font(a.type.mono.font()).lineLimit(1).truncationMode(TruncationMode::middle).textSelection(true),
            Button(copied.get() ? "Copied" : "Copy",
                   [address, done] {
                       vexo::copyText(address);
                       // Changes the label to "Copied"; nothing in this view sets it back.
                       done.set(true);
                   }),
        }));
    }
    return VStack({.alignment = HAlign::leading, .spacing = 10}, std::move(items)).padding(14).frame({.width = 340});
}

}  // namespace chambers
