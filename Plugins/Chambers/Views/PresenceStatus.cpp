// The presence status item.

#include "Views/PresenceStatus.h"

#include "Views/Avatar.h"
#include "Views/Header.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Views.h"

#include <algorithm>

namespace chambers {

using namespace vexo::ui;

// Builds the row from the hub's connections at each draw: it keeps the live ones, orders them by
// title and makes one button for each, with everyone in that room as avatars and as a count.
View PresenceStatus::body() const {
    const vexo::Appearance& a = env()[vexo::vexoAppearance];
    std::vector<std::shared_ptr<RoomConnection>> live;
    for (const auto& [ref, connection] : hub->connections.get())
        if (connection->status.get().kind == RoomConnection::Status::Case::live) live.push_back(connection);
    std::sort(live.begin(), live.end(), [](const auto& x, const auto& y) { return x->ref().title < y->ref().title; });
    std::vector<View> entries;
    for (const auto& connection : live) {
        const auto& everyone = connection->everyone();
        // The click handler holds its own copies of reveal and the room's reference, so it does
        // not need the connection to stay in the hub. The id joins title and number, which keeps
        // two rooms of the same title apart.
        entries.push_back(
            Button([reveal = reveal, ref = connection->ref()] { reveal(ref); },
                   HStack({.alignment = VAlign::center, .spacing = 5},
                          {AvatarStack{everyone, 14},
                           Text(std::to_string(everyone.size()) + " in " + Header::shortTitle(connection->ref().title))}))
                .buttonStyle(ButtonStyle::plain())
                .help("Show the room")
                .id(connection->ref().title + "#" + std::to_string(connection->ref().number)));
    }
    return HStack({.alignment = VAlign::center, .spacing = 10}, std::move(entries))
        .font(a.type.caption.font())
        .foreground(a.colors.secondaryText);
}

}  // namespace chambers
