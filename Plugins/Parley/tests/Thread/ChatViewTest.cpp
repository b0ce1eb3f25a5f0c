// The thread page read off rendered trees against a real thread model on the fake host: the row
// window, the streaming reply and the working row, the empty states, pinning to the bottom, the
// pending notes, the error line and the read-only footer.

#include "Home/ChatView.h"

#include "Chat/Chat.h"
#include "tests/ChatViewHost.h"

#include "UI/Driver.h"
#include "UI/Scrolling.h"

#include <gtest/gtest.h>

namespace vexo::parley {
namespace {

using namespace ui;
using namespace std::chrono_literals;
using transcripts::Entries;
using transcripts::Entry;

// The helpers fill the feed of a real chat, and the tests render the thread page at 800 by 600.
// Most then change the chat's values and read the same tree again, which checks that the page
// follows the model without being rendered anew. The pinning rules are tested without a tree, by
// handing scroll measurements straight to a bare view and reading the position it asks for.
struct PageHost : ChatViewHost {
    // `count` user messages "m0", "m1", ... as the transcript.
    void messages(int count, int from = 0) {
        // The new messages go onto a copy of the current list. Ids and texts are numbered from
        // `from`, so a later call has to continue where the last one ended or ids would repeat.
        Entries entries = chat->feed.entries.peek();
        for (int i = from; i < from + count; ++i)
            entries.push_back(Entry{.id = "e" + std::to_string(i), .kind = Entry::User{"m" + std::to_string(i), {}}, .at = {}});
        chat->feed.entries.set(std::move(entries));
        // The version goes up only after the list is set, so whoever reacts to it finds the new
        // entries already there.
        chat->feed.version.set(chat->feed.version.peek() + 1);
    }
    // This adds one entry of any kind, such as a reply, where the other helper makes only user
    // messages. The caller picks an id not yet in use.
    void append(Entry entry) {
        Entries entries = chat->feed.entries.peek();
        entries.push_back(std::move(entry));
        chat->feed.entries.set(std::move(entries));
        chat->feed.version.set(chat->feed.version.peek() + 1);
    }
    Rendered page(std::shared_ptr<Chat> of, std::optional<std::string> intro = std::nullopt) {
        return render(View(ChatView{.store = store, .chat = std::move(of), .intro = std::move(intro)}),
                      lookOf(Appearance::system()), Size{800, 600});
    }
    // The true or false for failure becomes a reason or none, as the message itself stores it.
    Pending pendingOf(std::string text, bool queued, bool held, bool failed, bool delivered) const {
        return Pending(std::move(text), queued, held, failed ? std::optional<std::string>("refused") : std::nullopt,
                       delivered, 0, now());
    }
};

// A hundred messages fit in the window, so no button shows. Of three hundred, the last 120 are
// drawn, m180 to m299. Each tap adds 120 more: the first reaches m60, and the second would pass
// the start, so it stops at m0 and the button goes.
TEST_F(PageHost, ShowsTheLastRowsAndEarlierOnesOnRequest) {
    messages(100);
    auto small = page(chat);
    EXPECT_TRUE(small.find(byText("m0")).exists());
    EXPECT_FALSE(small.find(byText("Show earlier messages")).exists());

    // This continues from m100, which makes 300 messages together with the first hundred.
    messages(200, 100);
    auto tree = page(chat);
    EXPECT_TRUE(tree.find(byText("m180")).exists());
    EXPECT_FALSE(tree.find(byText("m179")).exists());
    ASSERT_TRUE(tree.find(byText("Show earlier messages")).tap());
    EXPECT_TRUE(tree.find(byText("m60")).exists());
    EXPECT_FALSE(tree.find(byText("m59")).exists());
    ASSERT_TRUE(tree.find(byText("Show earlier messages")).tap());
    EXPECT_TRUE(tree.find(byText("m0")).exists());
    EXPECT_FALSE(tree.find(byText("Show earlier messages")).exists());
}

TEST_F(PageHost, TheLiveReplyTakesTheWorkingRowsPlaceUntilTheTranscriptHasIt) {
    messages(1);
    chat->activity.set(SessionActivity::working());
    auto tree = page(chat);
    EXPECT_TRUE(tree.find(byText("Working…")).exists());

    // The base is taken from the replies in the transcript before the new one arrives. The live
    // text is never cleared in this test, so it is the appended reply that makes it give way, and
    // the text is not shown twice.
    chat->live.set(LiveTurn{.text = "Half a reply", .base = chat->replies(), .thinking = false});
    EXPECT_TRUE(tree.find(byID("live-reply")).exists());
    EXPECT_TRUE(tree.find(byText("Half a reply")).exists());
    EXPECT_FALSE(tree.find(byID("working")).exists());

    append(Entry{.id = "r1", .kind = Entry::Assistant{"The whole reply"}, .at = {}});
    EXPECT_FALSE(tree.find(byID("live-reply")).exists());
    EXPECT_TRUE(tree.find(byText("The whole reply")).exists());
    // Still working: the reply does not end the turn yet, so it has no actions.
    EXPECT_FALSE(tree.find(byLabel("Copy reply")).exists());
    // Going idle ends the turn, and only then does the last reply get its actions.
    chat->activity.set(SessionActivity::idle());
    EXPECT_TRUE(tree.find(byLabel("Copy reply")).exists());
}

TEST_F(PageHost, WorkingLabelsFollowWhatTheAgentDoes) {
    messages(1);
    auto tree = page(chat);
    chat->starting.set(true);
    EXPECT_TRUE(tree.find(byText("Starting…")).exists());
    // The flag is cleared first, so the same label below can come only from the session being
    // blocked on trust.
    chat->starting.set(false);
    chat->activity.set(SessionActivity::blocked("trust"));
    EXPECT_TRUE(tree.find(byText("Starting…")).exists());
    chat->activity.set(SessionActivity::working());
    // This live turn has no text yet, so there is no reply to draw and the working row stays, with
    // the thinking label.
    chat->live.set(LiveTurn{.text = std::nullopt, .base = 0, .thinking = true});
    EXPECT_TRUE(tree.find(byText("Thinking…")).exists());
}

TEST_F(PageHost, AnEmptyThreadShowsItsIntroThenThePendingMessage) {
    auto tree = page(chat, "Ask anything about this project.");
    EXPECT_TRUE(tree.find(byText("Ask anything about this project.")).exists());
    // The transcript is still empty; a pending message alone is enough to replace the intro. It is
    // neither held nor delivered, so its note says that it is sending.
    chat->pending.set({pendingOf("First question", false, false, false, false)});
    EXPECT_FALSE(tree.find(byText("Ask anything about this project.")).exists());
    EXPECT_TRUE(tree.find(byText("First question")).exists());
    EXPECT_TRUE(tree.find(byText("Sending…")).exists());
}

// Without an intro, entries or pending messages, the page falls back to the note that waits for a
// transcript.
TEST_F(PageHost, AThreadWithoutTranscriptLooksForItThenSaysNothingIsThere) {
    auto tree = page(chat);
    EXPECT_TRUE(tree.find(byText("Looking for this thread…")).exists());
    fixture.loop.advance(4s);
    EXPECT_TRUE(tree.find(byText("Looking for this thread…")).exists());
    fixture.loop.advance(1s);
    EXPECT_TRUE(tree.find(byText("Nothing here yet")).exists());
    chat->activity.set(SessionActivity::idle());  // its session runs
    EXPECT_FALSE(tree.find(byText("Nothing here yet")).exists());
}

TEST_F(PageHost, PendingMessagesSayWhereTheyStand) {
    messages(2);
    chat->pending.set({pendingOf("one", false, false, true, false), pendingOf("two", true, false, false, true),
                       pendingOf("three", false, true, false, false)});
    auto tree = page(chat);
    for (const char* note : {"Not sent", "Queued", "Sends after you answer the question below"})
        EXPECT_TRUE(tree.find(byText(note)).exists()) << note;
    // Three messages are pending, but only the failed one offers the two actions, so each button
    // appears once.
    EXPECT_EQ(tree.findAll(byText("Retry")).size(), 1u);
    EXPECT_EQ(tree.findAll(byText("Discard")).size(), 1u);
}

TEST_F(PageHost, StaysPinnedUntilTheUserScrollsUpAndASentMessageBringsItBack) {
    // Sixty messages are more than the 600-point page can show, so there is something to scroll.
    messages(60);
    auto tree = page(chat);
    fixture.loop.runUntilIdle();
    auto row = tree.find(byText("m59"));
    // The bottom of the viewport may lie up to one point short of the content's end and still
    // count as the end, which absorbs rounding.
    auto atEnd = [&] { return row.scrollOffset().y + row.viewportSize().height >= row.contentSize().height - 1; };
    EXPECT_TRUE(atEnd());

    messages(3, 60);  // new content while pinned follows
    EXPECT_TRUE(atEnd());

    // Scrolling back by 200 releases the pin. The three messages that follow must leave the offset
    // exactly where the person put it.
    row.scroll({0, row.scrollOffset().y - 200});
    const double scrolledTo = row.scrollOffset().y;
    messages(3, 63);
    EXPECT_EQ(row.scrollOffset().y, scrolledTo);
    EXPECT_FALSE(atEnd());

    // Sending is the person's own act, so it brings the page down even after they scrolled away,
    // and it does so with the short ease-out.
    chat->pending.set({pendingOf("back down", false, false, false, false)});
    EXPECT_TRUE(atEnd());
    EXPECT_EQ(tree.find(byRole(Role::scrollArea)).element().scrollAnimation(), Animation::easeOut(0.22));
}

TEST_F(PageHost, PinningRules) {
    struct Case {
        const char* name;
        bool atBottom, userScrolling;
        // The measurements are offset, content height and viewport height, in that order. {500,
        // 1100, 600} is exactly at the end, as 500 + 600 = 1100.
        ScrollMetrics old, now;
        bool pins;
        std::optional<Animation> animation;
        bool atBottomAfter;
    };
    const Animation ease = Animation::easeOut(0.22);
    // Growth by 300 is followed with an animation, growth by 800 with a jump; a resize or
    // shrinking content also jumps. When the person scrolls to 470, 470 + 600 leaves 30 to the end
    // and the pin is released. At 480 only 20 are left, which counts as the bottom again, though
    // nothing is scrolled for them.
    for (const Case& c : std::vector<Case>{
             {"grows 300 while pinned", true, false, {500, 1100, 600}, {500, 1400, 600}, true, ease, true},
             {"grows 800 while pinned", true, false, {500, 1100, 600}, {500, 1900, 600}, true, std::nullopt, true},
             {"window resized", true, false, {500, 1100, 600}, {500, 1100, 500}, true, std::nullopt, true},
             {"content shrank", true, false, {500, 1100, 600}, {500, 900, 600}, true, std::nullopt, true},
             {"grows while scrolled up", false, false, {100, 1100, 600}, {100, 1400, 600}, false, std::nullopt, false},
             {"user scrolls up 30", true, true, {500, 1100, 600}, {470, 1100, 600}, false, std::nullopt, false},
             {"user scrolls to 20 from the end", false, true, {400, 1100, 600}, {480, 1100, 600}, false, std::nullopt, true},
         }) {
        SCOPED_TRACE(c.name);
        // Each case gets its own view, so the request count starts at zero and shows whether this
        // one change asked for a scroll.
        ChatView view{.store = store, .chat = chat};
        view.atBottom.set(c.atBottom);
        view.userScrolling.set(c.userScrolling);
        view.geometryChanged(c.old, c.now);
        EXPECT_EQ(view.position.get().request, c.pins ? 1u : 0u);
        if (c.pins) {
            EXPECT_EQ(view.position.get().edge, ScrollEdge::bottom);
            EXPECT_EQ(view.position.get().animation, c.animation);
        }
        EXPECT_EQ(view.atBottom.get(), c.atBottomAfter);
    }

    // Offset changes the user did not cause within 0.3 s of an animated pin leave the pin alone.
    ChatView view{.store = store, .chat = chat};
    view.pin(true);
    // 520 + 600 is 280 short of 1400, yet the view still counts as at the bottom, because the
    // animation is on its way there.
    view.geometryChanged({500, 1400, 600}, {520, 1400, 600});
    EXPECT_TRUE(view.atBottom.get());
    // One millisecond past the window, the next change is judged by its position: 540 + 600 leaves
    // 260 to the end, so the pin is released.
    fixture.loop.advance(301ms);
    view.geometryChanged({520, 1400, 600}, {540, 1400, 600});
    EXPECT_FALSE(view.atBottom.get());
}

TEST_F(PageHost, DismissingTheErrorClearsIt) {
    messages(1);
    chat->error.set("The session could not start.");
    auto tree = page(chat);
    EXPECT_TRUE(tree.find(bySymbol("exclamationmark.triangle.fill")).exists());
    ASSERT_TRUE(tree.find(byLabel("Dismiss")).tap());
    // Dismissing clears the error in the chat itself, not just the line on the page.
    EXPECT_EQ(chat->error.peek(), std::nullopt);
    EXPECT_FALSE(tree.find(byText("The session could not start.")).exists());
}

TEST_F(PageHost, ACodexThreadPointsToItsTerminal) {
    // This chat is made by the test and not by the fixture, so the test also stops it.
    auto codex = Chat::make("t2", "/work/app", "codex", store);
    auto tree = page(codex);
    EXPECT_TRUE(tree.find(byText("Reply to Codex in its terminal.")).exists());
    EXPECT_EQ(tree.find(byText("Show Terminal")).help(), "Toggle Terminal View (Ctrl+`)");
    EXPECT_FALSE(tree.find(byID("composer")).exists());
    codex->stop();

    // The fixture's own chat is the counterpart: its page has no terminal button.
    auto claudeTree = page(chat);
    EXPECT_FALSE(claudeTree.find(byText("Show Terminal")).exists());
}

}  // namespace
}  // namespace vexo::parley
