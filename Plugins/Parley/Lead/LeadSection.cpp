// The lead section: claiming the project's lead and choosing its face.

#include "Lead/LeadSection.h"

#include "Chat/Chat.h"
#include "Home/ChatView.h"
#include "Lead/LeadConversation.h"
#include "Lead/LeadStore.h"
#include "Lead/LeadToolbar.h"
#include "Store/ChatStore.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/ProjectSections.h"
#include "Kit/Projects.h"

#include "UI/Shape.h"
#include "UI/Views.h"

namespace vexo::parley {

using namespace ui;

// Gives a project its lead as soon as the section is on screen, then draws the face that fits the
// space. Both the appear hook and the change hook run `claim`, which asks the store for the lead's
// chat and puts it in the `chat` state. `body` draws from that state, not from the map, so a new
// lead shows only once the claim has gone through. `intro` supplies text for the column face
// alone.
std::string LeadSection::intro(std::string_view project) {
    return "The lead knows " + lastPathComponent(project) +
           "'s threads and starts new ones. Ask it what's going on, or tell it what to get done and it splits the "
           "work into threads.";
}

// Runs on every appearance and lead change, so it can meet the chat it already holds; the pointer
// comparison then skips the state write.
void LeadSection::claim() const {
    std::shared_ptr<Chat> lead = store->leadChat(project);
    if (chat.get() != lead) chat.set(std::move(lead));
}

View LeadSection::body() const {
    const Appearance& a = env()[vexoAppearance];
    // This value drives the change hook below. After a reset it goes from an id to nothing, and
    // the hook claims again.
    const std::optional<std::string> lead = store->leads->thread(project);
    const std::shared_ptr<Chat>& shown = chat.get();
    View face;
    if (!shown) {
        face = Rectangle().fill(Color::clear()).frame({.height = 1});
    } else if (env()[projectSectionIsColumn]) {
        // The page is keyed by the thread id, so another lead counts as a different view. Focus
        // comes from the signal, not from being shown.
        face = VStack({.alignment = HAlign::leading, .spacing = 0},
                      {
                          View(LeadToolbar{.store = store, .chat = shown, .project = project, .titled = true})
                              .padding(EdgeInsets{.leading = 16, .trailing = 10})
                              .frame({.height = 44}),
                          Rectangle().fill(a.colors.separator).frame({.height = 1}),
                          View(ChatView{.store = store,
                                        .chat = shown,
                                        .intro = intro(project),
                                        .placeholder = std::string(placeholder),
                                        .focusSignal = leadFocusSignal(*store, project),
                                        .focusWhenShown = false,
                                        .margin = 16})
                              .id(shown->id),
                      });
    } else {
        face = View(LeadConversation{.store = store, .chat = shown, .project = project});
    }
    // The hooks run after `body` has returned, so they hold a copy instead of `this`.
    const LeadSection self = *this;
    return VStack({.alignment = HAlign::leading, .spacing = 0}, {std::move(face)})
        .onAppear([self] { self.claim(); })
        .onChange(lead, std::function<void(const std::optional<std::string>&, const std::optional<std::string>&)>(
                            [self](const std::optional<std::string>&, const std::optional<std::string>&) { self.claim(); }));
}

}  // namespace vexo::parley
