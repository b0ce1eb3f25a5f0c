// Drawing the lead toolbar.

#include "Lead/LeadToolbar.h"

#include "Chat/Chat.h"
#include "Lead/LeadOpenItems.h"
#include "Lead/LeadStore.h"
#include "Store/ChatStore.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Controls.h"

#include "UI/ButtonStyle.h"
#include "UI/Menus.h"
#include "UI/Shape.h"
#include "UI/StandardButtonStyles.h"
#include "UI/Views.h"

namespace vexo::parley {

using namespace ui;

// Collects the strip's parts from left to right in a list, so a part that does not apply is simply
// never added. The `started` flag steers three of them: the status lookup, the workspace link and
// the open items in the menu. Clicks go back to the store, either to open the thread or to drop
// the project's lead.
View LeadToolbar::body() const {
    const Appearance& a = env()[vexoAppearance];
    // Either sign is enough, so a running chat whose feed has no url yet already counts as
    // started.
    const bool started = chat->feed.url.get().has_value() || chat->isRunning();
    const LeadStatus status = store->leadStatus(started ? std::optional(chat->id) : std::nullopt);
    const bool showsWorking = chat->showsWorking();
    // Activity comes from two places, the chat and the session status. Either one starts the
    // shimmer, but only the chat replaces the text with "Working"; otherwise the status text
    // stands, shimmering or not.
    const bool working = status.activity && status.activity->state() == SessionActivity::State::working;

    std::vector<View> parts;
    if (titled)
        parts.push_back(Text("Lead")
                            .font(Font::system(15, FontWeight::semibold))
                            .foreground(a.colors.text)
                            .accessibility({.label = "Lead", .header = true}));
    parts.push_back(LeadIndicator(status.activity));
    parts.push_back(vexoShimmer(Text(showsWorking ? "Working" : status.text).font(Font::system(12.5)).lineLimit(1),
                                showsWorking || working, a.colors.secondaryText, std::nullopt));
    parts.push_back(Spacer(8));

    // The button handlers outlive this draw, so they capture copies and not the toolbar.
    const std::shared_ptr<ChatStore> target = store;
    const std::string id = chat->id;
    if (started)
        parts.push_back(Button("Open in Workspace", [target, id] { target->open(ChatRoute::thread(id)); })
                            .font(Font::system(12.5))
                            .buttonStyle(linkButtonStyle())
                            .help("Open the whole conversation in the workspace"));

    // The divider is added only together with the open items, so a thread that has not started
    // gets a menu of one entry with no rule above it.
    std::vector<View> actions;
    if (started) {
        actions = LeadOpenItems{store, id}.items();
        actions.push_back(Divider());
    }
    const std::string folder = project;
    // This only removes the project's entry from the map. `LeadSection` sees the lead change and
    // claims the new one.
    actions.push_back(Button("Start a New Conversation", [target, folder] { target->leads->reset(folder); }));
    parts.push_back(Menu("Lead actions",
                         Symbol("ellipsis")
                             .font(Font::system(12))
                             .foreground(a.colors.secondaryText)
                             .frame({.width = 24, .height = 22})
                             .contentShape(Rectangle()),
                         std::move(actions))
                        .buttonStyle(ButtonStyle::plain())
                        .fixedSize()
                        .help("Lead")
                        .accessibilityLabel("Lead actions"));

    return HStack({.alignment = VAlign::center, .spacing = 8}, std::move(parts));
}

}  // namespace vexo::parley
