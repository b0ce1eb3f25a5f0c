#pragma once

// The top strip of a room tab: the room's name with its link status and project, the people in
// it, the rooms menu to switch to another room of the project, the Invite button with its popover,
// and, while someone is signed in, a button that opens the room in the browser. `InvitePopover`
// explains who can join and, signed in, shows the room's address with a Copy button. Main thread.

#include "Room/RoomConnection.h"
#include "Tab/RoomTabModel.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>

namespace chambers {

struct InvitePopover {
    std::shared_ptr<RoomTabModel> model;
    std::shared_ptr<RoomConnection> room;
    vexo::ui::State<bool> copied{false};

    vexo::ui::View body() const;
};

struct Header {
    std::shared_ptr<RoomTabModel> model;
    std::shared_ptr<RoomConnection> room;
    vexo::ui::State<bool> inviting{false};

    // A listed room's title without the rooms' prefix.
    static std::string shortTitle(const std::string& title);

    vexo::ui::View body() const;
    // The same tab and room: whether the popover shows lives at the header's place, not in the value.
    friend bool operator==(const Header& a, const Header& b) { return a.model == b.model && a.room == b.room; }
};

}  // namespace chambers
