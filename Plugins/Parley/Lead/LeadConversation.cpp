// The lead conversation: its layout and the card of recent exchanges.

#include "Lead/LeadConversation.h"

#include "Bubbles/ErrorBanner.h"
#include "Bubbles/UserBubble.h"
#include "Bubbles/WorkingRow.h"
#include "Chat/Chat.h"
#include "Composer/Composer.h"
#include "Home/ChatView.h"
#include "Lead/LeadSection.h"
#include "Lead/LeadStore.h"
#include "Lead/LeadToolbar.h"
#include "Markdown/MarkdownView.h"
#include "Store/ChatStore.h"
#include "Waiting/WaitingCard.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Shape.h"
#include "UI/StandardButtonStyles.h"
#include "UI/Views.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace vexo::parley {

using namespace ui;

std::int64_t leadFocusSignal(const ChatStore& store, const std::string& project) {
    return store.leads->focusProject.get() == project ? store.leads->focusTick.get() : 0;
}

View LeadConversation::conversation() const {
    const Appearance& a = env()[vexoAppearance];
    // The state holds a pointer to the rows, so the cache is updated in place while drawing,
    // without setting the state.
    ThreadRows& held = *rows.get();
    // The cache knows its rows only by version and flag, so without this reset a second thread at
    // the same version would be shown the first one's rows.
    if (held.thread != chat->id) held = ThreadRows{chat->id, RowCache()};
    const bool working = chat->isWorking();
    const std::vector<Row>& list = held.cache.rows(chat->feed, working);

    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].isUser()) starts.push_back(i);
    const auto wanted = static_cast<std::size_t>(std::max(0, exchanges.get()));
    // With user rows at 0, 4, 9 and 15 and three exchanges wanted, `k` is 1 and the card starts at
    // row 4. With no more user rows than wanted, `k` is 0 and it starts at the first of them. A
    // thread without user rows takes the other branch below: of 10 rows, the last 6 are shown,
    // from row 4.
    const std::size_t k = starts.size() > wanted ? starts.size() - wanted : 0;
    const std::size_t first =
        k < starts.size() ? starts[k] : list.size() - std::min(list.size(), static_cast<std::size_t>(tail));
    const std::optional<std::string> lastID = list.empty() ? std::nullopt : std::optional(list.back().id());
    const std::vector<Pending> unsent = chat->unsent(chat->feed.entries.get());
    std::optional<std::string> liveText;
    // Streamed text is drawn only until `replies()` passes the base stored with it: text with base
    // 4 shows while the count is 4 and is dropped at 5, so it does not stand beside a later
    // count's rows.
    if (const auto& live = chat->live.get(); live && live->text && live->base >= chat->replies()) liveText = live->text;

    // The introduction replaces the whole card, so it needs all three to be absent: a first
    // message still unsent, or an agent already at work, brings up the card even though there are
    // no rows yet.
    if (list.empty() && unsent.empty() && !chat->showsWorking())
        return Text(LeadSection::intro(project))
            .font(Font::system(13))
            .foreground(a.colors.secondaryText)
            .fixedSize(false, true);

    constexpr double infinite = std::numeric_limits<double>::infinity();
    std::vector<View> items;
    if (first >= 1) {
        // The button's action runs after this function has returned, so it captures its own copy
        // of the state handle. Each press raises the count by `step`, from 3 to 6 and so on.
        const State<int> more = exchanges;
        items.push_back(Button("Show earlier", [more] { more.set(more.get() + step); })
                            .font(Font::system(12.5))
                            .buttonStyle(linkButtonStyle())
                            .frame({.maxWidth = infinite}));
    }
    for (std::size_t i = first; i < list.size(); ++i) {
        const std::string id = list[i].id();
        // Only the last row can be live, and only while the agent works. The row's id goes on the
        // view as well, so a row stays the same view when earlier ones are added above it.
        items.push_back(
            Equatable(RowView{.store = store, .chat = chat, .row = list[i], .live = working && id == lastID}).id(id));
    }
    if (liveText) items.push_back(Equatable(MarkdownView(*liveText, false)).id("live-reply"));
    for (const Pending& message : unsent)
        items.push_back(View(PendingBubble{chat, message, BubbleJoin{}}).id(message.id.toString()));
    // Streaming text already shows progress, so the working row is left out while that text is
    // drawn and the agent works. If either is missing, `showsWorking` alone decides.
    if (chat->showsWorking() && !(liveText && working)) items.push_back(View(WorkingRow::of(*chat)).id("working"));

    return VStack({.alignment = HAlign::leading, .spacing = 16}, std::move(items))
        .padding(16)
        .frame({.maxWidth = infinite, .alignment = Alignment::leading()})
        .background(RoundedRectangle(a.radii.card).fill(a.colors.surface))
        .overlay(RoundedRectangle(a.radii.card).strokeBorder(a.colors.separator, 1));
}

// The waiting card and the error line come and go above the composer, moving it between third and
// fifth place. The fixed ids let each part be recognised wherever it lands.
View LeadConversation::body() const {
    std::vector<View> parts;
    parts.push_back(View(LeadToolbar{.store = store, .chat = chat, .project = project, .titled = false}).id("toolbar"));
    parts.push_back(conversation().id("conversation"));
    if (const auto& waiting = chat->waiting.get()) parts.push_back(View(WaitingCard{store, chat, *waiting}).id("waiting"));
    if (const auto& error = chat->error.get()) parts.push_back(View(ErrorBanner{chat, *error}).id("error"));
    parts.push_back(View(Composer{.store = store,
                                  .chat = chat,
                                  .folder = folder.binding(),
                                  .placeholder = std::string(LeadSection::placeholder),
                                  .showsProjectTab = true,
                                  .focusSignal = leadFocusSignal(*store, project),
                                  .focusWhenShown = false})
                        .id("composer"));
    return VStack({.alignment = HAlign::leading, .spacing = 12}, std::move(parts));
}

}  // namespace vexo::parley
