#pragma once

// One shared note: its number, the avatars of those editing it elsewhere, a menu (while the pointer
// is over the card or its text has the focus) to recolour or delete it, and its text, edited in
// place; each change goes to the room at once. The card is drawn light on the note's colour, its
// border in the first editor's colour, whatever the application's appearance; its text editor
// taking or losing the focus marks the note as edited or not. Main thread.

#include "Room/RoomConnection.h"

#include "UI/State.h"
#include "UI/View.h"

#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace chambers {

struct NoteCard {
    // The colour names the card's menu offers, in order.
    static constexpr std::array<std::string_view, 6> menuColors{"yellow", "orange", "green", "blue", "violet", "red"};

    std::shared_ptr<RoomConnection> room;
    SharedNote note;
    std::size_t number = 1;
    std::vector<Peer> editors;
    // Given only to the card of the note this person just added: its text editor takes the
    // keyboard as the card comes, then this is called.
    std::function<void()> tookKeyboard;
    vexo::ui::State<bool> focused{false};
    vexo::ui::State<bool> hovering{false};

    vexo::ui::View body() const;
    // The same note, place and editors: focus and hover live at the card's place, not in the value.
    friend bool operator==(const NoteCard& a, const NoteCard& b) {
        return a.room == b.room && a.note == b.note && a.number == b.number && a.editors == b.editors &&
               static_cast<bool>(a.tookKeyboard) == static_cast<bool>(b.tookKeyboard);
    }
};

}  // namespace chambers
