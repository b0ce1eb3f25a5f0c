#pragma once

// The shared notes of a room tab: "SHARED NOTES" with New Note (only while the room is live and
// this person does not merely watch), the notes as cards in as many columns of 190 to 260 points
// as fit, and a count of the other marks on the room's canvas that only the browser draws. Main
// thread.

#include "Room/RoomConnection.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>

namespace chambers {

struct NotesBoard {
    std::shared_ptr<RoomConnection> room;
    // The note New Note just added here, until its card has taken the keyboard.
    vexo::ui::State<std::optional<std::string>> added;

    // Whether New Note is enabled.
    bool canAdd() const;
    vexo::ui::View body() const;
    friend bool operator==(const NotesBoard& a, const NotesBoard& b) { return a.room == b.room; }
};

}  // namespace chambers
