// A note card: its top row, menu, text editor and decoration.

#include "Views/NoteCard.h"

#include "Views/Avatar.h"
#include "Views/Colors.h"

#include "Base/TextCase.h"
#include "UI/Menus.h"
#include "UI/Views.h"

namespace chambers {

using namespace vexo::ui;

namespace {

// Draws one shared note and sends its changes to the connection. The card keeps no text of its
// own: the editor reads and writes through a binding on the connection, and the menu recolours or
// deletes by note id. Keyboard focus is reported as the local participant's editing mark, while
// the editors passed in appear as small avatars and as the border's colour.
View noteCardMenu(const std::shared_ptr<RoomConnection>& room, const std::string& id) {
    std::vector<View> items;
    // The colour is copied into a string for the action, so the button does not depend on the
    // view's characters when it is pressed later.
    for (std::string_view color : NoteCard::menuColors)
        items.push_back(Button(vexo::base::capitalized(color),
                               [room, id, name = std::string(color)] { room->setColor(name, id); }));
    items.push_back(Divider());
    items.push_back(Button([room, id] { room->remove(id); }, Text("Delete Note"), ButtonRole::destructive));
    return Menu("Note", Symbol("ellipsis"), std::move(items))
        .buttonStyle(ButtonStyle::borderless())
        .fixedSize()
        .foreground(Color::black().opacity(0.5));
}

}  // namespace

View NoteCard::body() const {
    std::vector<View> top{Text(std::to_string(number))
                              .font(Font::system(10))
                              .monospacedDigit()
                              .foreground(Color::black().opacity(0.4))};
    for (const Peer& editor : editors) top.push_back(View(Avatar{editor, 14}).id(editor.session));
    top.push_back(Spacer());
    // The menu also stays while the text has the keyboard, so it does not vanish when the pointer
    // leaves a card being edited.
    top.push_back(hovering.get() || focused.get() ? noteCardMenu(room, note.id) : View());

    auto connection = room;
    const std::string id = note.id;
    // Looks the note up by id at every read, so the editor follows the connection's current text
    // and not the copy in this card. A note that has been removed reads as empty.
    Binding<std::string> text([connection, id] {
        for (const SharedNote& shown : connection->notes())
            if (shown.id == id) return shown.text;
        return std::string();
    }, [connection, id](std::string changed) { connection->setText(changed, id); });

    const Shape card = RoundedRectangle(6);
    // With several people editing, the first one's colour is used; with none, the border is still
    // drawn but clear.
    const Color border = editors.empty() ? Color::clear() : hexColor(editors.front().color);
    auto hover = hovering;
    auto focus = focused;
    auto took = tookKeyboard;
    // The text and number colours are fixed dark tones on a pale fill, so the card is held to the
    // light scheme whatever the app uses.
    return VStack({.alignment = HAlign::leading, .spacing = 4},
                  {
                      HStack({.alignment = VAlign::center, .spacing = 4}, std::move(top)),
                      TextEditor(text)
                          .focused(focused.binding())
                          .font(Font::system(14, FontWeight::medium))
                          .foreground(Color::white(0.11))
                          .frame({.minHeight = 120, .alignment = Alignment::topLeading()}),
                  })
        .padding(10)
        .background(card.fill(noteFill(note.color)).shadow(Color::black().opacity(0.18), 5, 0, 3))
        .overlay(card.strokeBorder(border, 2))
        .onHover([hover](bool inside) { hover.set(inside); })
        .onAppear([focus, took] {
            // The callback is set only for a card that should take the keyboard on appearing.
            // Focus is requested first, and then the callback reports that it was taken.
            if (!took) return;
            focus.set(true);
            took();
        })
        .onChange<bool>(focused.get(),
                        [connection, id](const bool&, const bool& now) {
                            // Gaining focus marks this note as being edited; losing it clears the
                            // mark.
                            connection->setEditing(now ? std::optional<std::string>(id) : std::nullopt);
                        })
        .colorScheme(ColorScheme::light);
}

}  // namespace chambers
