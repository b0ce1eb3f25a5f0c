// The notes board.

#include "Views/NotesBoard.h"

#include "Views/NoteCard.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Grid.h"
#include "UI/Scrolling.h"
#include "UI/Views.h"

namespace chambers {

using namespace vexo::ui;
using BoardCase = RoomConnection::Status::Case;

// Draws the board from the room's current status, notes, people and editing marks. The grid's
// builder holds copies of what body read, so a card is built by index from that one reading. The
// id of a note made with New Note goes from addNote through added to the card with the same id,
// whose tookKeyboard callback empties added again. canAdd asks for a live link and refuses only a
// person known to be readonly: while me is not set yet, adding is allowed.
bool NotesBoard::canAdd() const {
    const auto& me = room->me.get();
    return room->status.get().kind == BoardCase::live && !(me && me->readonly);
}

View NotesBoard::body() const {
    const vexo::Appearance& a = env()[vexo::vexoAppearance];
    const bool live = room->status.get().kind == BoardCase::live;
    auto connection = room;
    auto adding = added;
    View header = HStack({
                             Text("SHARED NOTES")
                                 .font(a.type.caption.withWeight(FontWeight::semibold).font())
                                 .foreground(a.colors.secondaryText),
                             Spacer(),
                             Button([connection, adding] { adding.set(connection->addNote()); },
                                    HStack({.alignment = VAlign::center, .spacing = 4}, {Symbol("plus"), Text("New Note")}))
                                 .buttonStyle(ButtonStyle::borderless())
                                 .disabled(!canAdd()),
                         })
                      .padding(EdgeInsets{14, 14, 8, 14});

    const auto& notes = room->notes();
    const auto& everyone = room->everyone();
    const auto& editing = room->editing.get();
    std::vector<View> content;
    // An empty View takes this slot once there are notes, so content keeps its order of message,
    // grid and count. While the link is not live the message is blank, so that the board does not
    // claim the room has no notes.
    content.push_back(notes.empty() ? Text(live ? "No notes yet. Add one, or add one from the browser." : "")
                                          .font(a.type.small.font())
                                          .foreground(a.colors.secondaryText)
                                          .padding(30)
                                    : View());
    // The builder captures the notes, people and marks by value although they are references here:
    // an index below notes.size() stays valid for its own copy even if the room changes before a
    // card is built.
    content.push_back(
        LazyVGrid({.columns = {.minimum = 190, .maximum = 260, .spacing = 12}, .alignment = HAlign::center, .spacing = 12},
                  notes.size(),
                  [connection, notes, everyone, editing, adding, fresh = added.get()](std::size_t index) {
                      const SharedNote& note = notes[index];
                      std::vector<Peer> editors;
                      // Walking the people instead of the marks gives the editors in the room's
                      // order, and the first of them colours the card's border.
                      for (const Peer& peer : everyone)
                          if (auto mark = editing.find(peer.session); mark != editing.end() && mark->second == note.id)
                              editors.push_back(peer);
                      NoteCard card{connection, note, index + 1, std::move(editors)};
                      // Once added is empty, fresh equals no id and no card gets the callback, so
                      // the keyboard is handed over once.
                      if (fresh == note.id) card.tookKeyboard = [adding] { adding.set(std::nullopt); };
                      // The id ties a card's place to its note instead of its index, so focus and
                      // hover stay with the note when an earlier one is deleted and the numbers
                      // shift.
                      return Equatable(std::move(card)).id(note.id);
                  })
            .padding(Edges::horizontal, 14));
    const int marks = room->otherMarks();
    content.push_back(marks > 0 ? Text(std::to_string(marks) + " other marks on this room, drawn in the browser")
                                      .font(a.type.caption.font())
                                      .foreground(a.colors.tertiaryText)
                                      .padding(14)
                                : View());
    return VStack({.alignment = HAlign::center, .spacing = 0},
                  {std::move(header), ScrollView(VStack(std::move(content)))});
}

}  // namespace chambers
