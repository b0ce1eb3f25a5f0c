#pragma once

// The shared notes of a room tab: "SHARED NOTES" with New Note (only while the room is live and
// this person does not merely watch), the notes as cards in as many columns of 190 to 260 points
// as fit, and a count of the other marks on the room's canvas that only the browser draws. Main
// thread.

#include "Room/RoomConnection.h"

#include "UI/View.h"

#include <memory>

namespace chambers {

struct NotesBoard {
    std::shared_ptr<RoomConnection> room;

    // Whether New Note is enabled.
    bool canAdd() const;
    vexo::ui::View body() const;
    friend bool operator==(const NotesBoard&, const NotesBoard&) = default;
};

}  // namespace chambers
