#pragma once

// The people column of a room tab: "HERE NOW · n" and one row per person in the room, the local
// participant first. A row shows the avatar, the login (with "you", and an eye for a watcher), the
// program the person is connected from ("a browser" without a presence), and either the note the
// person edits, numbered as its card is, or what their workbench reports working on. Main thread.

#include "Room/RoomConnection.h"

#include "UI/View.h"

#include <memory>
#include <optional>

namespace chambers {

struct PeerRow {
    Peer peer;
    bool isMe = false;
    std::optional<Presence> presence;
    std::optional<std::size_t> editing;  // the position of the edited note on the board

    vexo::ui::View body() const;
    friend bool operator==(const PeerRow&, const PeerRow&) = default;
};

struct HereNow {
    std::shared_ptr<RoomConnection> room;

    // The rows the column shows, in order.
    std::vector<PeerRow> rows() const;
    vexo::ui::View section() const;
    vexo::ui::View body() const;
    friend bool operator==(const HereNow&, const HereNow&) = default;
};

}  // namespace chambers
