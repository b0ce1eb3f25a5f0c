// The log view drawn headless: its header before and after the feed's first pass, its lines, the
// notes of an empty log, the list kept to its end, the clock, and a million lines of which only
// those in sight are built.

#include "RunViewsFixture.h"

#include "Views/LogView.h"

namespace vexo::conveyor::testing {
namespace {

using namespace std::chrono_literals;
using namespace ui;

// Draws the log view over a feed whose values most tests set by hand, then looks up nodes in the
// result. A drawing stays live: after a change to the feed or a step of the loop's clock the same
// Rendered shows the new state, which the scrolling and clock tests depend on. The last fixture
// signs in and lets the feed ask a fake service instead, moving the clock one pass at a time and
// waiting for the answers.
const LogTabState shownState{"o", "n", "r7", 7, "CI"};

class LogViews : public RunViewsFixture {
protected:
    // Runs before the base fixture is torn down, so a started feed stops while the loop and the
    // fake service still exist.
    ~LogViews() override {
        if (feed) feed->stop();
    }
    Rendered show(Size size = {900, 600}) { return draw(View(LogView(feed, shownState)), size); }
    // A line as the service writes it: the data of a JSON line, or plain text.
    static LogLine line(std::int64_t id, std::string data, std::optional<std::string> job = std::nullopt) {
        return LogLine(id, LogPage::Line{std::move(job), millisecondsOf(nineFortyOne + std::chrono::seconds(id)), std::move(data)});
    }
    // Ids run from 0 to count - 1, so a test that adds a line next uses count as its id. The lines
    // all carry the same time.
    void holdLines(std::size_t count) {
        // Lines of one store share their labels, as the feed's lines do.
        LogLineStore store;
        const double at = millisecondsOf(nineFortyOne);
        std::vector<LogLine> lines;
        lines.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            lines.emplace_back(static_cast<std::int64_t>(i), LogPage::Line{std::nullopt, at, "line " + std::to_string(i)}, store);
        // Set once with the whole list, so the view meets one new count and not one for each line.
        feed->lines.set(std::move(lines));
    }
    // The run began ten seconds before the fixture's clock, which is where "10s" in the header
    // comes from. The empty braces are its jobs.
    void detailOf(std::string status) {
        feed->detail.set(RunDetail{workflowRun("r7", 7, std::move(status), fixture.clock->wallNow() - 10s), {}});
    }
    static Node scroller(const Rendered& shown) {
        // The kind alone is not enough: the strip of jobs is a scroll view too, with the ID
        // "jobs".
        return shown.find(byKind(NodeKind::scrollView) && byID("log"));
    }

    // Made but not started here, so the values a test sets do not compete with a pass of the feed.
    std::shared_ptr<LogFeed> feed = LogFeed::make(scope->account(), shownState);
};

TEST_F(LogViews, ANewFeedShowsTheQueuedMarkLiveAndNoLinesYet) {
    Rendered shown = show();
    Node mark = shown.find(bySymbol("clock"));
    ASSERT_TRUE(mark.exists());
    EXPECT_EQ(mark.font().size, 14);
    // Name, number and repository come from the tab's state and can show before any answer has
    // arrived.
    EXPECT_TRUE(shown.find(byText("CI #7")).exists());
    EXPECT_TRUE(shown.find(byText("o/n")).exists());
    EXPECT_TRUE(shown.find(byText("Live")).exists());
    EXPECT_TRUE(shown.find(bySymbol("dot.radiowaves.left.and.right")).exists());
    EXPECT_TRUE(shown.find(byText("No log lines yet.")).exists());
    EXPECT_FALSE(shown.find(byText("Queued")).exists()) << "no state word before the first detail";
}

TEST_F(LogViews, AnEmptyLogSaysWhetherTheRunWaitsForARunner) {
    detailOf("queued");
    Rendered queued = show();
    EXPECT_TRUE(queued.find(byText("Waiting for a runner. Lines appear here as they arrive.")).exists());
    EXPECT_TRUE(queued.find(byText("Queued \u00b7 10s")).exists());
    // Only the status differs from the drawing above; both logs are empty.
    detailOf("running");
    Rendered running = show();
    EXPECT_TRUE(running.find(byText("No log lines yet.")).exists());
    EXPECT_FALSE(running.find(byText("Waiting for a runner. Lines appear here as they arrive.")).exists());
    EXPECT_FALSE(running.find(byKind(NodeKind::scrollView) && byID("jobs")).exists()) << "no jobs, no strip";
}

TEST_F(LogViews, LinesShowTimeNameAndTextWithOnlyExactErrorsInTheErrorColour) {
    feed->truncated.set(true);
    // Three cases: plain text shown whole, a JSON line whose level is exactly "error", and one
    // whose capital E keeps it in the normal colour. The second has both a step and a job, to show
    // which of them fills the name column.
    feed->lines.set({line(0, "plain words"), line(1, R"({"msg":"<b>boom</b>","level":"error","step":"Test"})", "build"),
                     line(2, R"({"msg":"loud","level":"Error"})", "build")});
    Rendered shown = show();
    std::vector<std::string> texts;
    for (const Node& text : scroller(shown).findAll(byKind(NodeKind::text))) texts.push_back(text.text());
    EXPECT_EQ(texts, (std::vector<std::string>{"\u2026 older lines are gone", "09:41:00", "plain words", "09:41:01", "Test",
                                               "<b>boom</b>", "09:41:02", "build", "loud"}))
        << "no name column without step or job; the step before the job";
    EXPECT_EQ(shown.find(byText("<b>boom</b>")).color(), drawn(colors.error));
    EXPECT_EQ(shown.find(byText("loud")).color(), drawn(colors.text));
    EXPECT_TRUE(shown.find(byText("plain words")).isTextSelectable()) << "a line's text can be selected and copied";
    EXPECT_FALSE(shown.find(byText("09:41:00")).isTextSelectable());
    EXPECT_EQ(shown.find(byText("Test")).color(), drawn(colors.accent));
    EXPECT_EQ(shown.find(byText("Test")).frames().front().width, 90);
    EXPECT_EQ(shown.find(byText("09:41:00")).color(), drawn(colors.tertiaryText));
    EXPECT_EQ(shown.find(byText("plain words")).font(), Appearance::system().type.mono.font());
    EXPECT_EQ(shown.html().find("<b>boom"), std::string::npos) << "a line is text, never markup";

    // The note about older lines belongs to the feed and not to a line, so it must stay on top
    // when another line arrives.
    feed->lines.mutate([](std::vector<LogLine>& lines) { lines.push_back(line(3, "more")); });
    EXPECT_EQ(scroller(show()).findAll(byKind(NodeKind::text)).front().text(), "\u2026 older lines are gone");
}

TEST_F(LogViews, EachNewCountBringsTheListToItsEndButTheFirstShowDoesNotScroll) {
    // More lines than fit the drawing's height, so the start and the end of the list are different
    // positions.
    holdLines(300);
    Rendered shown = show();
    Node list = scroller(shown);
    ASSERT_TRUE(list.exists());
    EXPECT_EQ(list.scrollOffset().y, 0) << "nothing scrolls at first show";
    EXPECT_EQ(list.element().scrollMoves(), 0u);

    feed->lines.mutate([](std::vector<LogLine>& lines) { lines.push_back(line(300, "arrived")); });
    EXPECT_TRUE(scroller(shown).element().scrolledToEnd());
    EXPECT_TRUE(shown.find(byID("end")).exists());
    EXPECT_TRUE(shown.find(byText("arrived")).exists());

    ASSERT_TRUE(scroller(shown).scroll({0, 0}));
    EXPECT_FALSE(scroller(shown).element().scrolledToEnd()) << "a person scrolled up";
    // Changes the header without changing the number of lines, so the reader's place must hold.
    feed->detail.set(RunDetail{workflowRun("r7", 7, "running", fixture.clock->wallNow()), {}});
    EXPECT_FALSE(scroller(shown).element().scrolledToEnd()) << "only a new count scrolls";
    // A further line moves the list down again, even though the reader had left the end.
    feed->lines.mutate([](std::vector<LogLine>& lines) { lines.push_back(line(301, "and more")); });
    EXPECT_TRUE(scroller(shown).element().scrolledToEnd());
}

TEST_F(LogViews, AMillionLinesBuildOnlyTheRowsInSight) {
    holdLines(1'000'000);
    Rendered shown = show();
    // A row has at least a time and a text, so building them all would take over two million
    // nodes. The bound leaves room for the header and the rows in sight.
    EXPECT_LT(shown.tree().size(), 1'000u);
    EXPECT_LT(shown.html().size(), 200'000u);
    feed->lines.mutate([](std::vector<LogLine>& lines) { lines.push_back(line(1'000'000, "the last")); });
    EXPECT_TRUE(shown.find(byText("the last")).exists());
    // Checked again at the other end of the list: the jump must not build the rows it passes over.
    EXPECT_LT(shown.tree().size(), 1'000u);
}

TEST_F(LogViews, TheHeaderClockAndJobStripMoveOnEachSecond) {
    WorkflowJob job;
    job.id = "j1";
    job.name = "compile";
    job.status = "running";
    // Four seconds against the run's ten, so the strip's clock and the header's cannot be mistaken
    // for one another.
    job.startedAt = millisecondsOf(fixture.clock->wallNow() - 4s);
    feed->detail.set(RunDetail{workflowRun("r7", 7, "running", fixture.clock->wallNow() - 10s), {job}});
    Rendered shown = show();
    EXPECT_TRUE(shown.find(byText("Running \u00b7 10s")).exists());
    EXPECT_TRUE(shown.find(byText("4s")).exists());
    EXPECT_TRUE(shown.find(byID("jobs")).exists());
    // Nothing is set on the feed and nothing is drawn anew; the clock alone must move both texts.
    fixture.loop.advance(1s);
    EXPECT_TRUE(shown.find(byText("Running \u00b7 11s")).exists());
    EXPECT_TRUE(shown.find(byText("5s")).exists());
}

class FollowedLog : public LogViews {
protected:
    // The feed already exists at this point, since the base's members are made before this body
    // runs. It is started later, by the test.
    FollowedLog() { signIn(); }
    void nextPass() {
        // Taken before the clock moves, so answers that come in during the step count towards the
        // wait.
        std::size_t mark = counting->finished;
        fixture.loop.advance(LogFeed::passInterval);
        waitForAnswers(mark);
    }
};

TEST_F(FollowedLog, LiveGoesWithThePassThatSeesTheRunFinishedAndTheWarningWithAGoodDetail) {
    forgely.workflows().addRun("o", "n", run("r7", 7, "running"));
    // Refuses one request for the run's detail, so the first pass ends with a warning and the next
    // can succeed.
    forgely.workflows().refuseNext("GET", {"o", "n", "actions", "runs", "r7"}, 502, R"({"error":"bad gateway"})");
    std::size_t mark = counting->finished;
    feed->start();
    waitForAnswers(mark);
    Rendered shown = show();
    EXPECT_TRUE(shown.find(byText("Forgely refused (502): bad gateway")).exists());
    EXPECT_TRUE(shown.find(byText("Live")).exists());

    forgely.workflows().appendLog("o", "n", "r7", {{"build", 1767225600000.0, "compiled"}});
    nextPass();
    EXPECT_FALSE(shown.find(byText("Forgely refused (502): bad gateway")).exists());
    EXPECT_TRUE(shown.find(byText("compiled")).exists());
    EXPECT_TRUE(shown.find(byText("Live")).exists());

    // Changes the service only. The view may not follow until a pass has asked again.
    forgely.workflows().setStatus("o", "n", "r7", "success", 1767225660000.0);
    EXPECT_TRUE(shown.find(byText("Live")).exists()) << "until the pass sees it";
    nextPass();
    EXPECT_FALSE(shown.find(byText("Live")).exists());
    EXPECT_TRUE(shown.find(bySymbol("checkmark.circle.fill")).exists());
}

}  // namespace
}  // namespace vexo::conveyor::testing
