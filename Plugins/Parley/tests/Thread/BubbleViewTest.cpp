// Message bubbles, reply actions, the working row and the missing-transcript note read off
// rendered trees on the manual clock, against a real thread model on the fake host.

#include "Bubbles/ReplyActions.h"
#include "Bubbles/UserBubble.h"
#include "Bubbles/WorkingRow.h"
#include "tests/ChatViewHost.h"

#include "Base/FileIO.h"
#include "UI/Driver.h"
#include "UI/Services/Pasteboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace vexo::parley {
namespace {

using namespace ui;
using namespace std::chrono_literals;

// The tests render one small view at a time into a tree, act on it by text, label or symbol, and
// then read the same tree, the chat's pending list or the shared pasteboard. The fixture adds only
// a builder for pending messages; the store, the chat and the loop come from the host it extends.
// Time passes as a test advances the fixture's loop, so a timed change is checked once just before
// it is due and once after.
struct BubbleHost : ChatViewHost {
    // The four flags are bare bools, so their order at the call matters: queued, held, failed,
    // delivered. A failed message gets the reason "refused", any other gets no reason, and it is
    // the presence of a reason that marks the failure.
    Pending pendingOf(std::string text, bool queued, bool held, bool failed, bool delivered) const {
        return Pending(std::move(text), queued, held, failed ? std::optional<std::string>("refused") : std::nullopt, delivered,
                       0, now());
    }
};

// The double space and the line break in the text show that copying hands over the message exactly
// as written, with no whitespace folded.
TEST_F(BubbleHost, UserBubbleCopiesWhileHoveredAndKeepsTheCheckmarkForASecond) {
    auto tree = render(View(UserBubble{.text = "Fix the  build\nplease"}), lookOf(Appearance::system()));
    EXPECT_TRUE(tree.find(byText("Fix the  build\nplease")).isTextSelectable());
    EXPECT_FALSE(tree.find(byRole(Role::button)).exists());

    tree.find(byText("Fix the  build\nplease")).hover();
    ASSERT_TRUE(tree.find(byLabel("Copy message")).tap());
    EXPECT_EQ(Pasteboard::general().string(), "Fix the  build\nplease");
    // The pointer leaves straight after the tap, so the checkmark has to outlast the hover that
    // brought the button up.
    tree.find(byText("Fix the  build\nplease")).hover(false);
    EXPECT_TRUE(tree.find(bySymbol("checkmark")).exists());
    EXPECT_EQ(tree.find(byLabel("Copied")).help(), "Copied");
    // The checkmark is still there at 1100 ms and gone at 1300 ms. With the pointer away, the
    // whole button goes then, instead of turning back into the copy symbol.
    fixture.loop.advance(1100ms);
    EXPECT_TRUE(tree.find(bySymbol("checkmark")).exists());
    fixture.loop.advance(200ms);
    EXPECT_FALSE(tree.find(byRole(Role::button)).exists());
}

// A bubble joined to the one above makes up the difference between the two spacings with negative
// top padding: group spacing 2 less row spacing 18 gives -16. A join below leaves the top at 0,
// and so does any join under a theme that sets no grouping.
TEST_F(BubbleHost, JoinedBubblesStandTheGroupSpacingApartOnlyWhenTheThemeGroups) {
    Appearance grouped = Appearance::system();
    grouped.thread.bubbleGroupSpacing = 2;
    grouped.thread.rowSpacing = 18;
    struct JoinCase {
        const Appearance* look;
        BubbleJoin join;
        double top;
    };
    const Appearance plain = Appearance::system();
    for (const JoinCase& c : {JoinCase{&grouped, {.above = true}, -16}, JoinCase{&grouped, {.below = true}, 0},
                              JoinCase{&plain, {.above = true, .below = true}, 0}}) {
        auto tree = render(View(UserBubble{.text = "hi", .join = c.join}), lookOf(*c.look));
        EXPECT_EQ(tree.find(byKind(NodeKind::stack)).padding().top, c.top);
    }
    // With empty text the note stands alone: no shape is drawn, so there is no empty bubble behind
    // it.
    auto bare = render(View(UserBubble{.text = "", .note = "Queued"}), lookOf(plain));
    EXPECT_TRUE(bare.find(byText("Queued")).exists());
    EXPECT_EQ(bare.findAll(byKind(NodeKind::shape)).size(), 0u);
}

TEST_F(BubbleHost, UserBubbleShowsItsPicturesAboveTheText) {
    // Each picture draws one photo symbol, so counting the symbols counts the pictures.
    auto tree = render(View(UserBubble{.text = "look", .images = {transcripts::Picture(), transcripts::Picture()}}),
                       lookOf(Appearance::system()));
    EXPECT_EQ(tree.findAll(bySymbol("photo")).size(), 2u);
    EXPECT_TRUE(tree.find(byText("look")).exists());
}

// The text holds three mentions: a plain path, a quoted one because its file name contains a
// space, and one to a file that was never written. Two tiles are expected, so the unreadable file
// is dropped without a placeholder.
TEST_F(BubbleHost, PendingBubbleShowsThePicturesItsTextMentionsThatCanBeRead) {
    const std::filesystem::path shot = home.path() / "shot.png";
    const std::filesystem::path plan = home.path() / "the plan.jpg";
    // Neither file holds real image data. Being readable is enough for a tile here, so the test
    // needs no encoder.
    base::writeFileAtomically(shot, std::string_view("not really a png"));
    base::writeFileAtomically(plan, std::string_view("nor a jpeg"));
    const std::string text = "compare @" + shot.string() + " with @\"" + plan.string() + "\" and @" +
                             (home.path() / "gone.png").string();
    auto tree = render(View(PendingBubble{chat, pendingOf(text, false, false, false, true), {}}), lookOf(Appearance::system()));
    // Nothing shows on the first render because the files are read afterwards; the loop has to run
    // before the tiles appear.
    EXPECT_EQ(tree.findAll(bySymbol("photo")).size(), 0u);
    ASSERT_TRUE(fixture.loop.runUntil([&] {
        tree.tree();
        return tree.findAll(bySymbol("photo")).size() == 2;
    }));

    // A bubble that goes before its files are read leaves its loading behind harmlessly; the one
    // drawn after it loads the same files.
    std::optional<Rendered> gone = render(View(PendingBubble{chat, pendingOf(text, false, false, false, true), {}}),
                                          lookOf(Appearance::system()));
    gone.reset();
    auto again = render(View(PendingBubble{chat, pendingOf(text, false, false, false, true), {}}), lookOf(Appearance::system()));
    ASSERT_TRUE(fixture.loop.runUntil([&] {
        again.tree();
        return again.findAll(bySymbol("photo")).size() == 2;
    }));
}

TEST_F(BubbleHost, PendingNotesDimmingAndFailedActions) {
    struct NoteCase {
        bool queued, held, failed, delivered;
        std::optional<std::string> note;
    };
    // The rows fix which note wins when several flags are set. Failure beats everything, a hold
    // beats being undelivered, an undelivered message is still sending, and only a delivered one
    // can say it is queued. Delivered with nothing else set has no note.
    for (const NoteCase& c : std::vector<NoteCase>{
             {true, true, true, true, "Not sent"},
             {false, true, false, false, "Sends after you answer the question below"},
             {false, false, false, false, "Sending…"},
             {true, false, false, true, "Queued"},
             {false, false, false, true, std::nullopt},
         }) {
        const Pending message = pendingOf("hello", c.queued, c.held, c.failed, c.delivered);
        EXPECT_EQ(PendingBubble::note(message), c.note);
        auto tree = render(View(PendingBubble{chat, message, {}}), lookOf(Appearance::system()));
        // Failure alone dims the text to 0.6 and brings up both buttons; a held or queued message
        // keeps full opacity and offers neither.
        EXPECT_EQ(tree.find(byText("hello")).effectiveOpacity(), c.failed ? 0.6 : 1.0);
        EXPECT_EQ(tree.find(byText("Retry")).exists(), c.failed);
        EXPECT_EQ(tree.find(byText("Discard")).exists(), c.failed);
    }

    // Two failed messages wait together, so discarding the first must leave the second untouched.
    // The first also mentions a picture path, which its bubble leaves out of the shown text: only
    // "first" is found.
    chat->pending.set({pendingOf("first @/tmp/shot.png", false, false, true, false), pendingOf("second", false, false, true, false)});
    auto first = render(View(PendingBubble{chat, chat->pending.peek()[0], {}}), lookOf(Appearance::system()));
    EXPECT_TRUE(first.find(byText("first")).exists());
    ASSERT_TRUE(first.find(byText("Discard")).tap());
    ASSERT_EQ(chat->pending.peek().size(), 1u);
    EXPECT_EQ(chat->pending.peek()[0].text, "second");

    // The id is noted before the tap because a retry puts a new message in the place of the failed
    // one: the list still holds one entry with the same text, but under another id.
    const base::Uuid failedId = chat->pending.peek()[0].id;
    auto second = render(View(PendingBubble{chat, chat->pending.peek()[0], {}}), lookOf(Appearance::system()));
    ASSERT_TRUE(second.find(byText("Retry")).tap());
    fixture.loop.runUntilIdle();
    ASSERT_EQ(chat->pending.peek().size(), 1u);
    EXPECT_NE(chat->pending.peek()[0].id, failedId);
    EXPECT_EQ(chat->pending.peek()[0].shownText(), "second");
}

// What gets copied is the Markdown source, asterisks included, not the text as rendered.
TEST_F(BubbleHost, ReplyActionsCopyTheReplyAndTheSessionId) {
    auto tree = render(View(ReplyActions{store, chat, "The **answer**"}), lookOf(Appearance::system()));
    ASSERT_TRUE(tree.find(byLabel("Copy reply")).tap());
    EXPECT_EQ(Pasteboard::general().string(), "The **answer**");
    EXPECT_TRUE(tree.find(bySymbol("checkmark")).exists());
    // Unlike the user's bubble, this button stays without a hover, so after 1200 ms it is back to
    // its copy symbol.
    fixture.loop.advance(1200ms);
    EXPECT_TRUE(tree.find(bySymbol("doc.on.doc")).exists());

    // The menu copies through the same pasteboard. Copying the id in between replaces the reply
    // there, so the next check can only pass if the menu's own Copy really ran.
    ASSERT_TRUE(tree.find(byText("Copy Session ID")).tap());
    EXPECT_EQ(Pasteboard::general().string(), "t1");
    ASSERT_TRUE(tree.find(byText("Copy")).tap());
    EXPECT_EQ(Pasteboard::general().string(), "The **answer**");
    // Copying from the menu does not turn the button into a checkmark.
    EXPECT_TRUE(tree.find(bySymbol("doc.on.doc")).exists());
}

TEST_F(BubbleHost, WorkingRowCountsSecondsAndMinutes) {
    // Negative times count as zero, fractions of a second are dropped, and minutes never roll over
    // into hours: 3725 s is 62 × 60 + 5, hence "62m 5s".
    for (auto [seconds, text] : std::vector<std::pair<double, std::string>>{
             {-5, "0s"}, {0.9, "0s"}, {59, "59s"}, {60, "1m 0s"}, {3725, "62m 5s"}, {4503, "75m 3s"}}) {
        EXPECT_EQ(WorkingRow::elapsedText(seconds), text) << seconds;
    }

    // The row starts 59 s in the past, so one more second on the clock crosses the minute. It is
    // not rendered again, which shows that the row counts by itself.
    auto tree = render(View(WorkingRow{.since = now() - 59s, .label = "Reading `notes.md`…"}), lookOf(Appearance::system()));
    EXPECT_TRUE(tree.find(byText("59s")).exists());
    EXPECT_TRUE(tree.find(byKind(NodeKind::progress)).exists());
    fixture.loop.advance(1s);
    EXPECT_TRUE(tree.find(byText("1m 0s")).exists());

    // A shimmering theme does without the progress indicator. The start lies 30 s ahead here, and
    // the row shows "0s" rather than a negative time.
    Appearance shimmering = Appearance::system();
    shimmering.thread.shimmer = true;
    auto future = render(View(WorkingRow{.since = now() + 30s, .label = "Thinking…"}), lookOf(shimmering));
    EXPECT_TRUE(future.find(byText("0s")).exists());
    EXPECT_FALSE(future.find(byKind(NodeKind::progress)).exists());
}

TEST_F(BubbleHost, MissingTranscriptNoteLooksForFourSecondsThenSaysNothingIsThere) {
    const std::string sentence = "This thread's session ended before Claude wrote anything. Send a message to start it again.";
    // Each pass renders a new note, whose wait starts from zero. The sentence inviting a message
    // belongs only to a thread that can be driven; the other gets the heading alone.
    for (bool drivable : {false, true}) {
        auto tree = render(View(MissingTranscriptNote{.drivable = drivable}), lookOf(Appearance::system()));
        fixture.loop.advance(4s);
        EXPECT_TRUE(tree.find(byText("Looking for this thread…")).exists());
        fixture.loop.advance(1s);
        EXPECT_FALSE(tree.find(byText("Looking for this thread…")).exists());
        EXPECT_TRUE(tree.find(byText("Nothing here yet")).exists());
        EXPECT_EQ(tree.find(byText(sentence)).exists(), drivable);
    }
}

}  // namespace
}  // namespace vexo::parley
