// Drawing the reply actions.

#include "Bubbles/ReplyActions.h"

#include "Bubbles/UserBubble.h"
#include "Chat/Chat.h"
#include "Store/ChatStore.h"

#include "Kit/AppearanceCenter.h"

#include "UI/ButtonStyle.h"
#include "UI/Menus.h"
#include "UI/Views.h"

namespace vexo::parley {

using namespace ui;

// Builds the copy button and the menu from values copied out of the struct, so that no action
// refers back to it. The button copies the reply and then shows a checkmark through the shared
// `copied` state, which `flashCopied` clears again. Copying from the menu changes no state and so
// gives no such sign.
View ReplyActions::body() const {
    const Appearance& a = env()[vexoAppearance];
    const bool isCopied = copied.get();
    // A copy of the state reaches the same shared value, so setting it in the closure changes what
    // the next drawing reads.
    State<bool> copiedState = copied;
    const std::string reply = text;
    const std::shared_ptr<ChatStore> target = store;
    // Only the id is taken, so the menu's closures don't keep the chat alive.
    const std::string id = chat->id;
    return HStack({.alignment = VAlign::center, .spacing = 2},
                  {
                      Button(
                          [copiedState, reply] {
                              ChatStore::copy(reply);
                              flashCopied(copiedState);
                          },
                          Symbol(isCopied ? "checkmark" : "doc.on.doc").font(Font::system(12)).frame({.width = 24, .height = 22}))
                          .buttonStyle(ButtonStyle::plain())
                          .help(isCopied ? "Copied" : "Copy")
                          .accessibilityLabel(isCopied ? "Copied" : "Copy reply"),
                      Menu("More",
                           Symbol("ellipsis").font(Font::system(12)).frame({.width = 24, .height = 22}),
                           {
                               Button([reply] { ChatStore::copy(reply); }, Text("Copy")),
                               Button([target, id] { target->showTerminal(id); }, Text("Show Terminal")),
                               Button([id] { ChatStore::copy(id); }, Text("Copy Session ID")),
                           })
                          .buttonStyle(ButtonStyle::plain())
                          .fixedSize(),
                  })
        .foreground(a.colors.tertiaryText);
}

}  // namespace vexo::parley
