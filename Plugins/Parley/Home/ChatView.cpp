// The thread page: the windowed transcript column pinned to the bottom, and the bottom area with
// the waiting card, the error line and the composer or the read-only footer.

#include "Home/ChatView.h"

#include "Activity/ActivityGroup.h"
#include "Bubbles/ErrorBanner.h"
#include "Bubbles/ReplyActions.h"
#include "Bubbles/UserBubble.h"
#include "Bubbles/WorkingRow.h"
#include "Chat/Chat.h"
#include "Composer/Composer.h"
#include "Home/ReplyText.h"
#include "Home/RowList.h"
#include "Markdown/MarkdownView.h"
#include "Store/ChatStore.h"
#include "Waiting/WaitingCard.h"

#include "Kit/AppearanceCenter.h"

#include "UI/ButtonStyle.h"
#include "UI/Periodic.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <algorithm>
#include <limits>
#include <span>
#include <vector>

namespace vexo::parley {

using namespace ui;

namespace {

// The page stacks the scrolling conversation over the bottom area. `conversation` turns the feed
// into rows through the cache, cuts them to the last `shown`, and adds the live reply, the unsent
// bubbles and the working row. Scroll callbacks report to `geometryChanged`, which either updates
// `atBottom` or calls `pin`; `pin` writes `position`, to which the scroll view is bound. The
// callbacks capture copies of the view, whose `State` members still write the page's own state.
constexpr double columnWidth = 720;
constexpr double infinite = std::numeric_limits<double>::infinity();

// At most 720 points wide, `margin` on either side, centred across the full width.
View column(View content, double margin) {
    // The order of the modifiers matters: the padding lies inside the capped frame, so the cap
    // must include it. With a margin of 28 the cap is 776 and the content keeps 720; the last
    // frame takes the full width and centres the column.
    return std::move(content)
        .frame({.maxWidth = infinite, .alignment = Alignment::leading()})
        .padding(Edges::horizontal, margin)
        .frame({.maxWidth = columnWidth + 2 * margin})
        .frame({.maxWidth = infinite});
}

struct ReadOnlyFooter {
    std::shared_ptr<ChatStore> store;
    std::optional<std::string> agent;

    View body() const {
        const Appearance& a = env()[vexoAppearance];
        // Only "codex" is named; another agent, or none known yet, reads as "this agent".
        const std::string who = agent == "codex" ? "Codex" : "this agent";
        const std::shared_ptr<ChatStore> target = store;
        return HStack({.alignment = VAlign::center, .spacing = 8},
                      {
                          Text("Reply to " + who + " in its terminal.")
                              .font(Font::system(a.type.small.size))
                              .foreground(a.colors.secondaryText),
                          Spacer(),
                          Button("Show Terminal", [target] { target->toggleTerminal(); }).help("Toggle Terminal View (Ctrl+`)"),
                      })
            .padding(Edges::horizontal, 12)
            .padding(Edges::vertical, 10);
    }
};

}  // namespace

bool ChatView::nearBottom(const ScrollMetrics& metrics) {
    // With content 1000 and a container of 400, offsets from 576 up count as the bottom. Content
    // shorter than the container counts at offset 0 too.
    return metrics.offset + metrics.container >= metrics.content - nearEnd;
}

void ChatView::pin(bool animated) const {
    ScrollPosition moved = position.get();
    if (animated) {
        // Set before the scroll begins: offsets passed during the 0.22 s animation are still short
        // of the end and would otherwise clear `atBottom`. The 0.3 s hold outlasts the animation.
        pinnedUntil.set(viewNow() + pinSettle);
        moved.scrollTo(ScrollEdge::bottom, Animation::easeOut(pinSeconds));
    } else {
        moved.scrollTo(ScrollEdge::bottom);
    }
    position.set(moved);
}

void ChatView::geometryChanged(const ScrollMetrics& old, const ScrollMetrics& now) const {
    // The user's own scrolling comes first: it decides `atBottom` and never pins, so a growing
    // reply does not pull the page away from under the user.
    if (userScrolling.get()) {
        atBottom.set(nearBottom(now));
        return;
    }
    if (old.content != now.content || old.container != now.container) {
        // Uses the value from before the change. Testing `now` would be wrong here: 100 points of
        // new content put the end 100 points away, beyond `nearEnd`, and the page would stop
        // following.
        if (!atBottom.get()) return;
        const double growth = now.content - old.content;
        // Growth of 250 in an unchanged container is animated; growth of 600 or more, shrinking
        // content or a resized container jumps.
        pin(old.container == now.container && growth > 0 && growth < animatedGrowth);
        return;
    }
    // Only the offset moved, without the user. While an animated pin is settling this is ignored;
    // afterwards the position decides again.
    if (viewNow() > pinnedUntil.get()) atBottom.set(nearBottom(now));
}

View ChatView::conversation() const {
    const Appearance& a = env()[vexoAppearance];
    const std::vector<Row>& rows = cache.get()->rows(chat->feed, chat->isWorking());
    const int count = static_cast<int>(rows.size());
    // With 300 rows and 120 shown, `start` is 180, and one press of the button makes it 60. With
    // 80 rows it is held at 0, which also hides the button.
    const int start = std::max(0, count - shown.get());
    const std::vector<Pending> unsent = chat->unsent(chat->feed.entries.get());
    std::optional<std::string> liveText;
    // The live text gives way once the reply count passes `base`, so that a reply is not drawn
    // both live and as a row: with `base` 4 it shows at 4 replies and is gone at 5.
    if (const auto& live = chat->live.get(); live && live->text && live->base >= chat->replies()) liveText = live->text;

    // One flag per unsent bubble, in the same order, because the joins are matched to the bubbles
    // by index below.
    std::vector<bool> notes;
    notes.reserve(unsent.size());
    for (const Pending& message : unsent) notes.push_back(PendingBubble::note(message).has_value());
    const std::span<const Row> shownRows = std::span<const Row>(rows).subspan(static_cast<std::size_t>(start));
    // Only the unsent half of the result is used in this method; `RowList` is handed the same
    // `notes` and `tail`.
    const BubbleJoin::Joins joins = BubbleJoin::compute(shownRows, notes, liveText.has_value());

    std::vector<View> items;
    items.reserve(unsent.size() + 6);
    if (start >= 1) {
        // The copy shares its value with `shown`, so the button widens this page's window by
        // another 120 rows.
        State<int> more = shown;
        items.push_back(Button([more] { more.set(more.get() + window); }, Text("Show earlier messages"))
                            .buttonStyle(ButtonStyle::plain())
                            .foreground(a.colors.accent)
                            .frame({.maxWidth = infinite}));
    }
    if (rows.empty()) {
        // The intro needs an idle thread with nothing pending. Failing that, the missing
        // transcript note appears only if no file is followed and the agent is not running, so a
        // thread whose file is still being searched for shows no note while it runs.
        if (chat->pending.get().empty() && intro && !chat->showsWorking()) {
            items.push_back(Text(*intro)
                                .font(Font::system(13))
                                .foreground(a.colors.secondaryText)
                                .fixedSize(false, true));
        } else if (chat->pending.get().empty() && !chat->feed.url.get() && !chat->isRunning()) {
            items.push_back(View(MissingTranscriptNote{.drivable = chat->isDrivable()}).id(chat->id));
        }
    }
    const bool working = chat->isWorking();
    // `tail` passes on whether there is live text, not the text itself, so a reply that grows
    // while streaming leaves the list's inputs equal.
    if (!rows.empty())
        items.push_back(Equatable(RowList{.store = store,
                                          .chat = chat,
                                          .cache = cache.get(),
                                          .shown = shown.get(),
                                          .notes = notes,
                                          .tail = liveText.has_value()})
                            .id("rows"));
    if (liveText) items.push_back(Equatable(MarkdownView(*liveText, true)).id("live-reply"));
    for (std::size_t i = 0; i < unsent.size(); ++i)
        items.push_back(
            View(PendingBubble{chat, unsent[i], i < joins.unsent.size() ? joins.unsent[i] : BubbleJoin{}})
                .id(unsent[i].id.toString()));
    // Streaming text already shows that the agent works, so the row is left out while both hold.
    if (chat->showsWorking() && !(liveText && working)) items.push_back(View(WorkingRow::of(*chat)).id("working"));
    items.push_back(Rectangle().fill(Color::clear()).frame({.height = 1}).id("end"));

    const ChatView self = *this;
    return ScrollView(column(VStack({.alignment = HAlign::leading, .spacing = a.thread.rowSpacing}, std::move(items)),
                             margin)
                          .padding(EdgeInsets{.top = 24, .bottom = 16}))
        .defaultScrollAnchor(UnitPoint::bottom())
        .scrollPosition(position.binding())
        .onScrollPhaseChange([self](ScrollPhase, ScrollPhase now) { self.userScrolling.set(isUserScrolling(now)); })
        .onScrollGeometryChange([self](ScrollMetrics old, ScrollMetrics now) { self.geometryChanged(old, now); })
        .frame({.maxHeight = infinite});
}

View ChatView::bottom() const {
    const Appearance& a = env()[vexoAppearance];
    std::vector<View> parts;
    if (const auto& waiting = chat->waiting.get()) parts.push_back(View(WaitingCard{store, chat, *waiting}).id("waiting"));
    if (const auto& error = chat->error.get())
        parts.push_back(View(ErrorBanner{chat, *error}).padding(Edges::horizontal, 12).id("error"));
    // The warning about a second copy does not block sending: the composer follows it either way.
    if (chat->isDrivable()) {
        if (const auto item = store->item(chat->id); item && item->elsewhere)
            parts.push_back(Text("This thread is also running in another app or terminal. Sending here runs a second "
                                 "copy of it.")
                                .font(Font::system(a.type.small.size))
                                .foreground(a.colors.warning)
                                .fixedSize(false, true)
                                .frame({.maxWidth = infinite, .alignment = Alignment::leading()})
                                .padding(Edges::horizontal, 12));
        parts.push_back(View(Composer{.store = store,
                                      .chat = chat,
                                      .folder = noFolder.binding(),
                                      .placeholder = placeholder,
                                      .focusSignal = focusSignal,
                                      .focusWhenShown = focusWhenShown})
                            .id("composer"));
    } else {
        parts.push_back(View(ReadOnlyFooter{store, chat->agent()}).id("footer"));
    }
    // The lower padding follows the margin up to 20: a margin of 12 gives 12, the default 28 gives
    // 20.
    return column(VStack({.alignment = HAlign::center, .spacing = 8}, std::move(parts)), margin)
        .padding(Edges::bottom, std::min(margin, 20.0));
}

View ChatView::body() const {
    const ChatView self = *this;
    return VStack({.spacing = 0}, {conversation(), bottom()})
        .onAppear([self] { self.pin(false); })
        .onChange(chat->pending.get().size(),
                  std::function<void(const std::size_t&, const std::size_t&)>([self](const std::size_t& old, const std::size_t& now) {
                      // Only a growing count means a new message. When one leaves the pending
                      // list, the scroll position is left alone.
                      if (now <= old) return;
                      // Set first, so that the page follows the new message even if the user had
                      // scrolled away: the size change it brings is pinned only while `atBottom`
                      // holds.
                      self.atBottom.set(true);
                      self.pin(true);
                  }))
        .onChange(chat->waiting.get(), std::function<void(const std::optional<Waiting>&, const std::optional<Waiting>&)>(
                                           [self](const std::optional<Waiting>&, const std::optional<Waiting>&) {
                                               // The waiting card changes the height left for the
                                               // conversation, so the end is pinned again, but not
                                               // for a user reading further up.
                                               if (self.atBottom.get()) self.pin(false);
                                           }));
}

View RowView::body() const {
    const Appearance& a = env()[vexoAppearance];
    // The last branch takes whatever kind the tests before it do not name, so a new row kind needs
    // its own branch above it. Where a row's entry does not hold the matching kind, `get_if` gives
    // null and the row draws empty.
    return std::visit(
        [&](const auto& kind) -> View {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, Row::User>) {
                const auto* user = std::get_if<transcripts::Entry::User>(&kind.entry->kind);
                if (!user) return View();
                return View(UserBubble{.text = user->text, .images = user->images, .note = std::nullopt, .join = join});
            } else if constexpr (std::is_same_v<K, Row::Reply>) {
                const auto* reply = std::get_if<transcripts::Entry::Assistant>(&kind.entry->kind);
                if (!reply) return View();
                // Only a reply marked `last` gets the actions below its text; they receive the
                // whole reply text.
                return VStack({.alignment = HAlign::leading, .spacing = 8},
                              {
                                  Equatable(ReplyText{kind.entry}),
                                  kind.last ? View(ReplyActions{store, chat, reply->text}) : View(),
                              });
            } else if constexpr (std::is_same_v<K, Row::Activity>) {
                return View(ActivityGroup{.entries = kind.entries,
                                          .cwd = chat->folder.get(),
                                          .stopped = chat->stopped.get(),
                                          .live = live});
            } else {
                const auto* event = std::get_if<transcripts::Entry::Event>(&kind.entry->kind);
                if (!event) return View();
                auto line = [&a] { return Rectangle().fill(a.colors.separator).frame({.height = 1}); };
                return HStack({.alignment = VAlign::center, .spacing = 10},
                              {
                                  line(),
                                  Text(event->text)
                                      .font(Font::system(11, FontWeight::medium))
                                      .foreground(a.colors.tertiaryText)
                                      .fixedSize(),
                                  line(),
                              });
            }
        },
        row.kind);
}

}  // namespace vexo::parley
