// The card view: its header, context fold, reply draft, typed bodies, options, footer and evidence,
// read from the rendered tree as a person sees them.

#include "DeckFixture.h"

#include "Deck/CardView.h"
#include "Deck/Pictures.h"
#include "Harvest/PromptSignature.h"

#include "Images/Bitmap.h"

#include "UI/Grid.h"
#include "UI/Image.h"
#include "UI/Scrolling.h"
#include "UI/ViewNode.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vexo::critique {
namespace {

using namespace std::chrono_literals;
using namespace ui;

// The constructor gives thread t a session and builds the store, so each test can go straight to
// drawing. Tests make a card, render it with show(), then find, tap and type in the resulting
// tree; what a tap causes is read from the store, the shared drafts or the fake sessions.
struct CardViewTest : ::testing::Test, testing::DeckFixture {
    CardViewTest() {
        sessions.setSessions({agentSession("t")});
        make();
    }
    // The closure holds its own copies of the store pointer and the card, so the tree can be drawn
    // again after this call has returned. A later change to the test's card therefore does not
    // reach a tree already shown; tests call show() again for that. The card's id serves as the
    // view's identity.
    Rendered show(const Card& shown) const {
        return render([store = store, shown] { return View(CardView(store, shown)).id(shown.id); }, testing::deckEnvironment());
    }
    // A theme colour has to be resolved before it can be compared with the one a drawn text
    // reports.
    static RGBA resolved(const Color& color) { return color.resolve(ColorTraits{}); }
};

// The cases sit on both sides of each change of unit. Parts of a unit are dropped, so 3599 seconds
// is 59m and 86399 is 23h. A time in the future counts as now, and days go on without a larger
// unit: 864000 seconds is 10d.
TEST(CardViewAge, CountsWholeMinutesHoursAndDays) {
    const Date now = Date{} + std::chrono::hours(1000);
    struct Case { std::int64_t seconds; const char* text; };
    for (const Case& c : {Case{0, "now"}, Case{59, "now"}, Case{-30, "now"}, Case{60, "1m"}, Case{3599, "59m"},
                          Case{3600, "1h"}, Case{86399, "23h"}, Case{86400, "1d"}, Case{864000, "10d"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(CardView::age(now - std::chrono::seconds(c.seconds), now), c.text);
    }
}

TEST_F(CardViewTest, TheHeaderNamesKindThreadOriginAndWaitingState) {
    const Appearance a = Appearance::system();
    // Only a thread a session is working on now is "Still working"; an idle one says so.
    struct Case { Card::Kind kind; bool blocking; std::optional<SessionActivity> activity; const char* badge; Color colour; const char* state; };
    // The cases show which fact wins. A blocking ask is "Waiting" even with an idle session, and a
    // proof is "Finished" even while its thread works. Otherwise the session's activity decides,
    // and a thread with no known activity counts as idle.
    for (const Case& c : {Case{Card::Kind::ask, true, SessionActivity::idle(), "ASK", a.palette.yellow, "Waiting"},
                          Case{Card::Kind::proof, false, SessionActivity::working(), "PROOF", a.colors.accent, "Finished"},
                          Case{Card::Kind::note, false, SessionActivity::working(), "OTHER", a.palette.blue, "Still working"},
                          Case{Card::Kind::ask, false, SessionActivity::idle(), "ASK", a.palette.yellow, "Idle"},
                          Case{Card::Kind::ask, false, std::nullopt, "ASK", a.palette.yellow, "Idle"}}) {
        SCOPED_TRACE(c.state);
        threads->publish({ThreadSummary{.id = "t", .agent = "claude", .title = "Fix the build", .activity = c.activity}}, "parley");
        Card shown = cardOf("h", c.kind, 120s, c.blocking);
        shown.evidence.lane = "lane-1";
        Rendered tree = show(shown);
        EXPECT_EQ(tree.find(byText(c.badge)).color(), resolved(c.colour));
        EXPECT_TRUE(tree.find(byText(c.state)).exists());
        EXPECT_TRUE(tree.find(byText("Fix the build")).exists());
        // The origin line joins agent, lane and age with dots; 120 seconds gives 2m.
        EXPECT_TRUE(tree.find(byText("claude \u00B7 lane-1 \u00B7 2m")).exists());
    }
    Card unknown = cardOf("u", Card::Kind::ask, 5s);
    // No listed thread has this id, so the header falls back to the word "Thread". The card has no
    // lane either, and the origin line then leaves out that part together with its dot.
    unknown.thread = "elsewhere";
    Rendered shown = show(unknown);
    EXPECT_TRUE(shown.find(byText("Thread")).exists());
    EXPECT_TRUE(shown.find(byText("claude \u00B7 now")).exists());

    // The thread is listed after the card was drawn (its agent's transcript is read a moment
    // later): the header names it then.
    threads->publish({ThreadSummary{.id = "elsewhere", .agent = "claude", .title = "Add a mul function"},
                      ThreadSummary{.id = "elsewhere", .agent = "codex", .title = "Listed second"}},
                     "threads");
    // The same tree is examined without calling show() again, so the view itself must have
    // followed the published list. Two entries share the id, and the first one gives the title.
    EXPECT_TRUE(shown.find(byText("Add a mul function")).exists());
    EXPECT_FALSE(shown.find(byText("Thread")).exists());
}

TEST_F(CardViewTest, OnlyAnAsksLongContextFolds) {
    Card asked = cardOf("c", Card::Kind::ask, 5s);
    // 180 characters is the longest context shown without folding; one more brings the "More"
    // button.
    asked.context = std::string(180, 'x');
    EXPECT_FALSE(show(asked).find(byText("More")).exists());
    asked.context = std::string(181, 'x');
    Rendered tree = show(asked);
    // Folding limits the lines drawn, not the text: the node holds all 181 characters either way,
    // and tapping "More" merely lifts the limit.
    EXPECT_EQ(tree.find(byText(*asked.context)).lineLimit(), 2u);
    tree.find(byText("More")).tap();
    EXPECT_EQ(tree.find(byText(*asked.context)).lineLimit(), std::nullopt);
    EXPECT_TRUE(tree.find(byText("Less")).exists());
    Card proof = cardOf("p", Card::Kind::proof, 5s);
    proof.context = std::string(1000, 'y');
    EXPECT_FALSE(show(proof).find(byText("More")).exists());
    // An empty context must be treated like none at all. The number of text nodes is compared,
    // since an empty text could not be found by its words.
    proof.context = "";
    EXPECT_EQ(show(proof).findAll(byKind(NodeKind::text)).size(), show(cardOf("p", Card::Kind::proof, 5s)).findAll(byKind(NodeKind::text)).size());
}

TEST_F(CardViewTest, TheReplyDraftOutlivesTheView) {
    Card asked = cardOf("a", Card::Kind::ask, 5s);
    // The last flag makes this a free-text option: picking it opens a field instead of answering
    // at once.
    asked.body.options.push_back({3, "Something else", {}, {}, {}, false, true});
    {
        // The tree is destroyed at the end of this block, so whatever appears in the next one can
        // only have come from the shared drafts.
        Rendered tree = show(asked);
        tree.find(byText("Reply Instead\u2026")).tap();
        tree.find(byKind(NodeKind::textField)).type("abc");
    }
    // Drafts are kept under "reply:card:" and the card's id. The mode records which field was
    // open, so the view can open it again.
    Draft kept = (*Drafts::shared())["reply:card:a"];
    EXPECT_EQ(kept.text, "abc");
    EXPECT_EQ(kept.mode, "reply");
    {
        Rendered tree = show(asked);
        ASSERT_TRUE(tree.find(byKind(NodeKind::textField)).exists());
        EXPECT_EQ(tree.find(byKind(NodeKind::textField)).fieldText(), "abc");
        tree.find(byText("Cancel")).tap();
        // Cancelling clears the mode, and without a mode the field is closed.
        EXPECT_FALSE((*Drafts::shared())["reply:card:a"].mode);
        tree.find(byText("\u00B7")).tap();  // the free-text option opens the field bound to it
        tree.find(byKind(NodeKind::textField)).type("later");
    }
    // The mode carries the option's number, so the text typed for option 3 returns to that option
    // and not to the general reply.
    EXPECT_EQ((*Drafts::shared())["reply:card:a"].mode, "option:3");
    Rendered again = show(asked);
    Node field = again.find(byKind(NodeKind::textField));
    ASSERT_TRUE(field.exists());
    EXPECT_EQ(field.fieldText(), "later");
    // For a free-text option the placeholder is the option's own label with an ellipsis added.
    EXPECT_EQ(std::get<TextFieldContent>(field.element().node().content).placeholder, "Something else\u2026");
    // The drafts outlive this test too, so the field is closed again; a later test with a card of
    // the same id would otherwise start with it open.
    again.find(byText("Cancel")).tap();
}

TEST(CardMarkdown, HeadingsBecomeBoldLinesAndBlockSyntaxStays) {
    struct Case { const char* source; const char* shown; bool strong; };
    // A heading is one to six number signs followed by a space, so "#Plan" and a line with seven
    // signs remain plain text. List and quote marks are shown as they were written.
    for (const Case& c : {Case{"## Plan", "Plan", true}, Case{"#Plan", "#Plan", false},
                          Case{"####### Plan", "####### Plan", false}, Case{"- item", "- item", false},
                          Case{"> quote", "> quote", false}}) {
        SCOPED_TRACE(c.source);
        std::vector<TextRun> runs = CardView::markdown(c.source);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].text, c.shown);
        EXPECT_EQ(runs[0].strong, c.strong);
    }
    std::string joined;
    // Double spaces and the blank line must come through unchanged. The script link keeps its word
    // x but loses its target, so the web address is the one link left among the runs.
    for (const TextRun& run : CardView::markdown("a  b\n\n*c* [x](javascript:alert(1)) [y](https://e.com)")) {
        joined += run.text;
        if (run.link) {
            EXPECT_EQ(*run.link, "https://e.com");
        }
    }
    EXPECT_EQ(joined, "a  b\n\nc x y");
}

TEST_F(CardViewTest, APlanFoldsAtTenLines) {
    Card plan = cardOf("p", Card::Kind::ask, 5s);
    plan.shape = Card::Shape::plan;
    plan.body.plan = "one\ntwo\nthree";
    Rendered tree = show(plan);
    // Even a plan of three lines offers the button: it does not depend on the plan's length.
    ASSERT_TRUE(tree.find(byText("Show the whole plan")).exists());
    tree.find(byText("Show the whole plan")).tap();
    EXPECT_TRUE(tree.find(byText("Show less")).exists());
    std::string long_;
    for (int i = 1; i <= 25; ++i) long_ += "line " + std::to_string(i) + (i < 25 ? "\n" : "");
    plan.body.plan = long_;
    Rendered longer = show(plan);
    // The node still holds the whole plan, which is why it is found by its full text; ten is just
    // how many lines are drawn.
    EXPECT_EQ(longer.find(byText(long_)).lineLimit(), 10u);
}

TEST_F(CardViewTest, ShotsShowAsTilesButtonsAndMissingPictures) {
    Card states = cardOf("s", Card::Kind::proof, 5s);
    states.shape = Card::Shape::states;
    const std::string shotFile = picture("one.bmp").string();
    // This file exists but is no picture, so its tiles end up as "Missing" just as they would for
    // a path that leads nowhere.
    const std::string video = file("clip.mp4", {0, 0, 0, 24, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'}).string();
    // The first shot gets the picture and the other four the video, which gives the one image and
    // four "Missing" tiles awaited below.
    for (int i = 0; i < 5; ++i) states.body.shots.push_back(Shot{"s" + std::to_string(i), i ? video : shotFile});
    Rendered tree = show(states);
    // Until the files are read, no tile says "Missing".
    EXPECT_TRUE(tree.findAll(byText("Missing")).empty());
    EXPECT_TRUE(tree.findAll(byRole(Role::image)).empty());
    // Three columns need 3 × 150 plus two gaps of 8, that is 466 of the 500 points. A fourth would
    // bring it to 624.
    EXPECT_EQ(gridColumnCount({.minimum = 150, .maximum = std::numeric_limits<double>::infinity(), .spacing = 8}, 500), 3u);
    // Files are read apart from the drawing, so the test waits for the tree to change instead of
    // checking straight after show().
    ASSERT_TRUE(until([&] { return tree.findAll(byRole(Role::image)).size() == 1u; }));
    ASSERT_TRUE(until([&] { return tree.findAll(byText("Missing")).size() == 4u; }));
    // The help text sits on the tile, two levels above the label that is found here.
    EXPECT_EQ(tree.find(byText("s0")).parent().parent().help(), "Open s0");

    Card recording = states;
    // With the recording shape the same shots become play buttons named after their labels,
    // whatever kind of file they point to.
    recording.shape = Card::Shape::recording;
    recording.body.shots.resize(2);
    Rendered buttons = show(recording);
    EXPECT_TRUE(buttons.find(byText("Play s0")).exists());
    EXPECT_TRUE(buttons.find(byText("Play s1")).exists());
}

TEST_F(CardViewTest, PicturesThatCannotLoadSafelyShowMissingAndAreReadOnce) {
    const auto fifo = scratch.path() / "shot.png";
    // Opening a named pipe for reading normally waits until someone writes to it, and nobody does
    // here. The path has to be turned down without such a wait, or the picture would never settle.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // One row of 20000 pixels: little data, but far wider than a card could show, so it is refused
    // for its dimensions and not for its file size.
    images::Bitmap wide{20000, 1, std::vector<std::uint8_t>(20000 * 4, 200)};
    const auto huge = file("huge.png", *images::encodePNG(wide));
    Card states = cardOf("s", Card::Kind::proof, 5s);
    states.shape = Card::Shape::beforeafter;
    states.body.shots = {{"fifo", fifo.string()}, {"huge", huge.string()}, {"ok", picture("ok.bmp").string()}};
    // The counter runs for the whole process and includes earlier tests, so only the difference is
    // compared.
    const std::size_t before = Pictures::fileReadsForTesting();
    Rendered tree = show(states);
    ASSERT_TRUE(until([&] { return tree.findAll(byRole(Role::image)).size() == 1u; }));
    ASSERT_TRUE(until([&] { return tree.findAll(byText("Missing")).size() == 2u; }));
    // One read for each of the three files, counting the two that came to nothing.
    EXPECT_EQ(Pictures::fileReadsForTesting(), before + 3);
    // Drawn again at once, from what was read.
    Rendered again = show(states);
    // Checked without waiting, because the failures are remembered along with the picture.
    // Otherwise each redraw would try the bad files again.
    EXPECT_EQ(again.findAll(byText("Missing")).size(), 2u);
    EXPECT_EQ(again.findAll(byRole(Role::image)).size(), 1u);
    EXPECT_EQ(Pictures::fileReadsForTesting(), before + 3);
}

TEST_F(CardViewTest, NoteLinksAreOnlyWebAddressesAndTerminalTextScrolls) {
    Card note = cardOf("n", Card::Kind::note, 5s);
    note.body.url = "ftp://example.com/file";
    // An address that is not a web address is not shown at all, not even as plain text.
    EXPECT_FALSE(show(note).find(byText("ftp://example.com/file")).exists());
    note.body.url = "https://example.com/page";
    note.body.text = std::string(300, 'z');
    note.body.textIsTerminal = true;
    Rendered tree = show(note);
    EXPECT_TRUE(tree.find(byText("https://example.com/page")).exists());
    Node text = tree.find(byText(std::string(300, 'z')));
    ASSERT_TRUE(text.exists());
    // Climbs from the text towards the root until it meets a scroll view. If there is none, the
    // climb ends in a node that does not exist, and the check after the loop fails.
    Node scroll = text;
    while (scroll.exists() && scroll.kind() != NodeKind::scrollView) scroll = scroll.parent();
    ASSERT_TRUE(scroll.exists());
    // Terminal lines must keep their breaks, so long ones scroll sideways instead of wrapping.
    EXPECT_TRUE(std::get<ScrollContent>(scroll.element().node().content).horizontal);
}

TEST_F(CardViewTest, OnlyWebLinksInAgentTextAreLiveAndOpenThroughTheStore) {
    Card note = cardOf("n", Card::Kind::note, 5s);
    note.body.text = "See [the log](https://example.com/log), [run](javascript:run) or [file](file:///etc/passwd).";
    Rendered tree = show(note);
    // All three link words stay readable in the sentence; only their targets are treated
    // differently.
    Node text = tree.find(byText("See the log, run or file."));
    ASSERT_TRUE(text.exists());
    // The click is tried directly with the refused addresses, so this covers the handling of a
    // click as well as which words are marked as links.
    EXPECT_FALSE(text.openLink("javascript:run"));
    EXPECT_FALSE(text.openLink("file:///etc/passwd"));
    EXPECT_TRUE(host->fakeWorkspace->openedURLs.empty());
    EXPECT_TRUE(text.openLink("https://example.com/log"));
    // The count shows that the web link was opened once and that neither refused address arrived
    // late.
    ASSERT_EQ(host->fakeWorkspace->openedURLs.size(), 1u);
    EXPECT_EQ(host->fakeWorkspace->openedURLs[0].string(), "https://example.com/log");
}

TEST_F(CardViewTest, OptionsFollowTheLayoutAndTheShape) {
    Card asked = cardOf("o", Card::Kind::ask, 5s);
    // Three kinds of option: one with a description, one whose description is blank and must not
    // be drawn, and a free-text one, which carries a dot instead of a number.
    asked.body.options = {{1, "Red", "warm", {}, picture("r.bmp").string(), false, false},
                          {2, "Blue", " \n ", {}, picture("b.bmp").string(), false, false},
                          {3, "Other", {}, {}, {}, false, true}};
    asked.body.layout = AskLayout::list;
    Rendered rows = show(asked);
    EXPECT_TRUE(rows.find(byText("\u00B7")).exists());
    EXPECT_TRUE(rows.find(byText("warm")).exists());
    EXPECT_FALSE(rows.find(byText(" \n ")).exists());
    // The options do have pictures, but the list layout leaves them out.
    EXPECT_TRUE(rows.findAll(byRole(Role::image)).empty());

    asked.shape = Card::Shape::compare;  // cards with pictures even though the layout says list
    Rendered compare = show(asked);
    EXPECT_TRUE(compare.findAll(byRole(Role::image)).empty()) << "placeholders while the pictures are read";
    EXPECT_TRUE(until([&] { return compare.findAll(byRole(Role::image)).size() == 2u; }));
    EXPECT_TRUE(compare.find(byText("\u00B7")).exists());

    asked.shape = Card::Shape::choice;
    asked.body.layout = AskLayout::cards;
    // Under the choice shape the layout decides again, and the cards layout shows no pictures.
    EXPECT_TRUE(show(asked).findAll(byRole(Role::image)).empty());
    asked.body.layout = AskLayout::images;
    // The compare view above has already had both files read, so no waiting is needed.
    EXPECT_EQ(show(asked).findAll(byRole(Role::image)).size(), 2u) << "read once, drawn at once";

    asked.shape = Card::Shape::permission;
    asked.body.layout.reset();
    Rendered permission = show(asked);
    // A permission does not list its free-text option among the buttons.
    EXPECT_FALSE(permission.find(byText("Other")).exists());
    EXPECT_FALSE(permission.find(byText("\u00B7")).exists());
}

TEST_F(CardViewTest, ASharedPreviewFoldsFromElevenLinesAndAnOptionPreviewShowsEight) {
    // With trailing set, the text ends in a line break, and the empty line after it counts:
    // lines(10, true) is treated as 11 lines.
    auto lines = [](int count, bool trailing) {
        std::string text;
        for (int i = 1; i <= count; ++i) text += "l" + std::to_string(i) + (i < count || trailing ? "\n" : "");
        return text;
    };
    Card asked = cardOf("p", Card::Kind::ask, 5s);
    asked.body.preview = lines(10, false);
    EXPECT_FALSE(show(asked).find(byText("Show all 10 lines")).exists());
    asked.body.preview = lines(10, true);
    Rendered tree = show(asked);
    ASSERT_TRUE(tree.find(byText("Show all 11 lines")).exists());
    // While folded, the text itself is cut to the first ten lines, so it equals lines(10, false).
    // An option's preview, further down, keeps its whole text and has a line limit instead.
    EXPECT_TRUE(tree.find(byText(lines(10, false))).exists());
    tree.find(byText("Show all 11 lines")).tap();
    EXPECT_TRUE(tree.find(byText(lines(10, true))).exists());
    EXPECT_TRUE(tree.find(byText("Show less")).exists());

    Card own = cardOf("q", Card::Kind::ask, 5s);
    own.body.options[0].preview = lines(20, false);
    own.body.options[1].preview = "short";
    // Eight lines is the limit for a preview that belongs to one option, and no button is
    // involved.
    EXPECT_EQ(show(own).find(byText(lines(20, false))).lineLimit(), 8u);
}

// What a person may want to copy out of a card can be selected; its labels and buttons cannot.
TEST_F(CardViewTest, TheTextsWorthCopyingCanBeSelected) {
    Card plan = cardOf("p", Card::Kind::ask, 5s);
    plan.title = "Approve the plan";
    plan.context = "The build fails on main";
    plan.shape = Card::Shape::plan;
    plan.body.plan = "Rebuild the cache";
    plan.body.preview = "shared preview";
    Card findings = cardOf("f", Card::Kind::proof, 5s);
    findings.shape = Card::Shape::findings;
    findings.body.findings = {{"risk", "The index may be stale"}};
    Card note = cardOf("n", Card::Kind::note, 5s);
    note.body.text = "Deployed to staging";
    Card terminal = cardOf("t", Card::Kind::note, 5s);
    terminal.body.text = "$ make\nok";
    terminal.body.textIsTerminal = true;
    Card permission = cardOf("c", Card::Kind::ask, 5s);
    permission.shape = Card::Shape::permission;
    permission.body.command = "rm -rf build";
    // The cases point at the cards declared above, which live until the end of the test.
    struct Case { const Card* card; std::vector<std::string> selectable, fixed; };
    for (const Case& c : {Case{&plan, {"Approve the plan", "The build fails on main", "Rebuild the cache", "shared preview"},
                               {"ASK", "Show the whole plan"}},
                          Case{&findings, {"The index may be stale"}, {"RISK"}}, Case{&note, {"Deployed to staging"}, {}},
                          Case{&terminal, {"$ make\nok"}, {}}, Case{&permission, {"rm -rf build"}, {}}}) {
        SCOPED_TRACE(c.card->id);
        Rendered tree = show(*c.card);
        // The texts are looked up by their full content, so a text that was split or altered would
        // fail here too.
        for (const std::string& text : c.selectable) EXPECT_TRUE(tree.find(byText(text)).isTextSelectable()) << text;
        // The finding's kind is drawn as a label in capitals: risk is looked for as RISK.
        for (const std::string& text : c.fixed) {
            ASSERT_TRUE(tree.find(byText(text)).exists()) << text;
            EXPECT_FALSE(tree.find(byText(text)).isTextSelectable()) << text;
        }
    }
}

TEST_F(CardViewTest, TheFooterDependsOnKindShapeAndSource) {
    struct Case { Card::Kind kind; Card::Shape shape; Card::Source source; bool allowsOther; const char* button; const char* placeholder; };
    // Each case names the reply button and the placeholder its field must show. A screen card
    // takes free text only where the prompt does: the ask without allowsOther has null for both,
    // and no reply button may appear.
    for (const Case& c : {
             Case{Card::Kind::ask, Card::Shape::choice, Card::Source::tool, false, "Reply Instead\u2026", "Reply\u2026"},
             Case{Card::Kind::note, Card::Shape::note, Card::Source::screen, false, "Reply\u2026", "Type to the terminal\u2026"},
             Case{Card::Kind::ask, Card::Shape::permission, Card::Source::screen, true, "Reply Instead\u2026",
                  "No, and tell it what to do instead\u2026"},
             Case{Card::Kind::proof, Card::Shape::states, Card::Source::tool, false, "Reply\u2026", "Feedback for the thread\u2026"},
             Case{Card::Kind::ask, Card::Shape::choice, Card::Source::screen, false, nullptr, nullptr},
         }) {
        Card shown = cardOf("f", c.kind, 5s);
        shown.shape = c.shape;
        shown.source = c.source;
        shown.body.allowsOther = c.allowsOther;
        SCOPED_TRACE(std::string(toString(c.kind)) + " " + std::string(toString(c.shape)));
        Rendered tree = show(shown);
        EXPECT_TRUE(tree.find(byText("Open Thread")).exists());
        // A proof is closed with "Done" and the other kinds with "Dismiss"; the two are never
        // shown together.
        EXPECT_EQ(tree.find(byText("Done")).exists(), c.kind == Card::Kind::proof);
        EXPECT_EQ(tree.find(byText("Dismiss")).exists(), c.kind != Card::Kind::proof);
        if (!c.button) {
            EXPECT_FALSE(tree.find(byText("Reply Instead\u2026")).exists());
            EXPECT_FALSE(tree.find(byText("Reply\u2026")).exists());
            continue;
        }
        tree.find(byText(c.button)).tap();
        Node field = tree.find(byKind(NodeKind::textField));
        ASSERT_TRUE(field.exists());
        EXPECT_EQ(std::get<TextFieldContent>(field.element().node().content).placeholder, c.placeholder);
        // All cases use the card id f and therefore one draft. Without cancelling, the next case
        // would start with the field already open and no button to tap.
        tree.find(byText("Cancel")).tap();
    }
}

TEST_F(CardViewTest, SendTrimsAndIgnoresBlankText) {
    Card asked = cardOf("r", Card::Kind::ask, 5s);
    store->add(asked);
    Rendered tree = show(asked);
    tree.find(byText("Reply Instead\u2026")).tap();
    Node field = tree.find(byKind(NodeKind::textField));
    Node send = tree.find(byLabel("Send") && byRole(Role::button));
    // Spaces and tabs alone disable the button, and the shortcut is refused with it. Line breaks
    // alone leave it enabled, and then the trimming at sending is what stops the empty message.
    field.type("  \t");
    EXPECT_FALSE(send.isEnabled());
    // The field grows from one line to four with its text (12-point lines, 8 points of border).
    EXPECT_DOUBLE_EQ(field.idealSize().height, 8 + 1 * 14.4);
    tree.host().setText(field.identity(), "1\n2\n3\n4\n5\n6");
    // Six lines of text, but the height stops at four: 8 + 4 × 14.4 = 65.6 points.
    EXPECT_DOUBLE_EQ(field.idealSize().height, 8 + 4 * 14.4);
    tree.host().setText(field.identity(), "  \t");
    EXPECT_FALSE(tree.key({KeyEquivalent::returnKey(), EventModifiers::command}));
    tree.host().setText(field.identity(), "\n\n");
    EXPECT_TRUE(send.isEnabled());
    send.tap();
    EXPECT_TRUE(field.exists());  // nothing sent, the field stays
    EXPECT_EQ(send.keyboardShortcut(), (KeyboardShortcut{KeyEquivalent::returnKey(), EventModifiers::command}));
    tree.host().setText(field.identity(), "\n use printf \n");
    EXPECT_TRUE(tree.key({KeyEquivalent::returnKey(), EventModifiers::command}));
    loop.loop.runUntilIdle();
    ASSERT_EQ(sessions.sent.size(), 1u);
    // The message names the card by its title, so the thread can tell which question is meant. The
    // line breaks and spaces around the typed text are gone.
    EXPECT_EQ(sessions.sent[0].second, "Reply to your ask \"Deploy?\": use printf");
    // After a successful send the mode is cleared, so the card does not come back with an open
    // field.
    EXPECT_FALSE((*Drafts::shared())["reply:card:r"].mode);
}

TEST_F(CardViewTest, APermissionReplyWalksToTheRefusalAndAFailedDeliveryComesBack) {
    const std::string screen =
        "\n Bash command\n\n   rm -rf build\n   Remove the build folder\n\n Do you want to proceed?\n"
        " \u276F 1. Yes\n   2. Yes, and don't ask again for rm commands in /w/app\n   3. No, and tell Claude what to do "
        "differently (esc)\n";
    sessions.screens["t"] = screen;
    sessions.setSessions({agentSession("t", SessionActivity::blocked("permission"))});
    // The prompt is read from the very text the session shows, so the card's signature, options
    // and selection agree with the screen when the reply is delivered.
    std::optional<ScreenPrompt> prompt = readPrompt(screen);
    ASSERT_TRUE(prompt);
    Card asked = cardOf("screen-t-1", Card::Kind::ask, 5s, true);
    asked.source = Card::Source::screen;
    asked.shape = Card::Shape::permission;
    asked.signature = promptSignature(*prompt);
    asked.body.command = prompt->code;
    asked.body.detail = prompt->detail;
    asked.body.options.clear();
    for (const auto& option : prompt->options) asked.body.options.push_back({option.number, option.label, {}, {}, {}, false, false});
    asked.body.selected = 1;
    asked.body.allowsOther = true;  // as for a prompt that takes other instructions
    store->add(asked);
    Rendered tree = show(asked);
    ASSERT_TRUE(tree.find(byText("Reply Instead\u2026")).tap());
    ASSERT_TRUE(tree.find(byKind(NodeKind::textField)).type("use printf"));
    ASSERT_TRUE(tree.find(byText("Send")).tap());
    loop.loop.runUntilIdle();
    // Delivery has timed pauses between its steps, so the clock must move before the keys and the
    // text can be checked.
    loop.loop.advance(400ms);
    ASSERT_EQ(sessions.pressed.size(), 1u);
    // The marker starts on option 1, so two steps down reach option 3, the refusal, and tab opens
    // it for text.
    EXPECT_EQ(sessions.pressed[0].second, (std::vector<std::string>{"down", "down", "tab"}));
    ASSERT_EQ(sessions.forced.size(), 1u);
    // The instruction arrives through the forced path, while the session is still blocked by its
    // prompt.
    EXPECT_EQ(sessions.forced[0].second, "use printf");

    Card tool = cardOf("ask-9", Card::Kind::ask, 5s);
    store->add(tool);
    // The session is idle again, so the failure set next is the only thing that can stop this
    // reply.
    sessions.setSessions({agentSession("t")});
    sessions.failure = SessionError::failed("the terminal is gone");
    Rendered failing = show(tool);
    failing.find(byText("Reply Instead\u2026")).tap();
    failing.find(byKind(NodeKind::textField)).type("use printf");
    failing.find(byText("Send")).tap();
    loop.loop.runUntilIdle();
    // The card is taken from the store again, because the failure is noted after the first tree
    // was drawn. The typed words have to return with it, so that nobody must write them twice.
    Rendered back = show(*store->card("ask-9"));
    EXPECT_TRUE(back.find(byText("Couldn't send it: the terminal is gone")).exists());
    ASSERT_TRUE(back.find(byKind(NodeKind::textField)).exists());
    EXPECT_EQ(back.find(byKind(NodeKind::textField)).fieldText(), "use printf");
    // Closes the field, so the restored draft does not stay open in the shared drafts.
    back.find(byText("Cancel")).tap();
}

TEST_F(CardViewTest, EvidenceChipsNameChaptersChecksAndPlacesToTry) {
    Card proof = cardOf("e", Card::Kind::proof, 5s);
    proof.evidence.recording = Recording{"/tmp/rec.mp4", {RecordingChapter{0, "start"}}};
    proof.evidence.tryURL = "http://localhost:5173/app";
    proof.evidence.checks = {{"build", true, {}}, {"tests", false, "2 failed"}, {"lint", true, {}}};
    proof.evidence.changes = "3 files";
    Rendered tree = show(proof);
    EXPECT_TRUE(tree.find(byText("1 chapters")).exists());
    // The chip shows host and port alone, without scheme or path; the full address is in its help
    // text.
    EXPECT_TRUE(tree.find(byText("localhost:5173")).exists());
    EXPECT_EQ(tree.find(byText("localhost:5173")).help(), "Open http://localhost:5173/app in the browser");
    // With a failed check among them, the chip counts the failures, not the checks: one of three
    // failed here.
    EXPECT_TRUE(tree.find(byText("1 failed")).exists());
    EXPECT_TRUE(tree.find(byText("build, tests, lint")).exists());
    // One line per check in the order given, with a tick or a cross; the detail follows a colon
    // when there is one.
    EXPECT_EQ(tree.find(byText("1 failed")).help(), "\u2713 build\n\u2717 tests: 2 failed\n\u2713 lint");
    EXPECT_TRUE(tree.find(bySymbol("xmark")).exists());
    EXPECT_EQ(tree.find(byText("3 files")).lineLimit(), 1u);

    // Starts over with empty evidence, so the absence of the recording chip below is down to the
    // card and not to chance.
    proof.evidence = {};
    proof.evidence.tryURL = "https://example.com/x";
    proof.evidence.checks = {{"build", true, {}}};
    Rendered plain = show(proof);
    EXPECT_TRUE(plain.find(byText("example.com")).exists());
    // With nothing failed the chip has the plain title "Checks", and an address without a port
    // shows just its host.
    EXPECT_TRUE(plain.find(byText("Checks")).exists());
    EXPECT_FALSE(plain.find(byText("Recording")).exists());
}

}  // namespace
}  // namespace vexo::critique
