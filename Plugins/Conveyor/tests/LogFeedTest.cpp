// The live log feed against the fake Forgely on the manual clock: pages read back to back while
// more are ready, the cursor, truncation, line ids, failures, a cursor that does not move, and the
// "log" tab that starts a feed and stops it when the tab goes.

#include "RunsFixture.h"

#include "Model/LogFeed.h"
#include "Model/LogTab.h"

#include "Kit/TabContext.h"

#include "UI/Views.h"

namespace vexo::conveyor::testing {
namespace {

// Drives real LogFeed objects against a fake service, with time that moves only when a test
// advances the loop. A test first puts a run and its lines into the fake, then starts a feed,
// waits for the answers and looks at the feed's values and at the number of requests sent. Helpers
// take a mark of finished answers before causing a pass and wait on that mark, so the order of
// mark, action and wait matters. The last test goes through logTab instead, where the tab's scope
// owns the stopping.
class LogFeeds : public RunsFixture {
protected:
    LogFeeds() { signIn(); }
    ~LogFeeds() override {
        // Runs before the base fixture is torn down, so the feeds are stopped while the loop and
        // the fake service they use still exist.
        for (const auto& feed : feeds) feed->stop();
    }

    std::shared_ptr<LogFeed> start(const std::string& run, const std::string& owner = "o", const std::string& name = "n") {
        auto feed = LogFeed::make(scope->account(), LogTabState{owner, name, run, 1, "CI"});
        feeds.push_back(feed);
        feed->start();
        return feed;
    }
    void appendLines(const std::string& run, int count, const std::string& job = "build") {
        std::vector<FakeWorkflows::LogLine> lines;
        for (int i = 0; i < count; ++i)
            lines.push_back({job, 1767225600000.0 + i, "line " + std::to_string(written++)});
        forgely.workflows().appendLog("o", "n", run, lines);
    }
    // Counts run from the start of the test, so a later check compares with an earlier count. The
    // detail's path is the same without /logs, and the two are counted apart.
    std::size_t pages(const std::string& run) const { return requestCount("GET", "/repos/o/n/actions/runs/" + run + "/logs"); }
    std::size_t details(const std::string& run) const { return requestCount("GET", "/repos/o/n/actions/runs/" + run); }
    // Waits for the pass that a second's wait starts.
    void nextPass() {
        // Taken before the clock moves; taken afterwards it could already include this pass's
        // answers, and the wait would look for more.
        std::size_t mark = counting->finished;
        fixture.loop.advance(LogFeed::passInterval);
        waitForAnswers(mark);
    }

    std::vector<std::shared_ptr<LogFeed>> feeds;
    // Lines written so far by appendLines in this test, which gives each its own text.
    int written = 0;
};

TEST_F(LogFeeds, AFinishedRunIsReadToItsEndAtOnceThenNothingMore) {
    forgely.workflows().addRun("o", "n", run("r1", 1, "success"));
    // 250 lines in pages of 100 make pages of 100, 100 and 50, hence the three requests expected
    // below, and a cursor of 250 after ids 0 to 249.
    forgely.workflows().setPageSize(100);
    appendLines("r1", 250);
    auto feed = start("r1");
    // A run that has already succeeded stops being followed once its log and detail are read, so
    // the end of following marks a complete read.
    waitFor([&] { return !feed->following.peek(); });
    ASSERT_EQ(feed->lines.peek().size(), 250u);
    for (std::size_t i = 0; i < 250; ++i) ASSERT_EQ(feed->lines.peek()[i].id, static_cast<std::int64_t>(i));
    EXPECT_EQ(feed->lines.peek()[249].text(), "line 249");
    EXPECT_EQ(feed->cursor(), 250);
    EXPECT_EQ(pages("r1"), 3u) << "pages with more lines ready are read back to back";
    EXPECT_EQ(details("r1"), 1u);
    EXPECT_EQ(feed->detail.peek()->run.status, "success");

    // The count is taken once following has ended; five more seconds would show up as extra
    // requests if a pass were still scheduled.
    std::size_t sent = requestCount();
    fixture.loop.advance(std::chrono::seconds(5));
    fixture.loop.runUntilIdle();
    EXPECT_EQ(requestCount(), sent);
}

TEST_F(LogFeeds, AnOpenRunIsFollowedEachSecondWithIdsInArrivalOrder) {
    forgely.workflows().addRun("o", "n", run("r1", 1, "running"));
    appendLines("r1", 3);
    std::size_t mark = counting->finished;
    auto feed = start("r1");
    waitForAnswers(mark);
    ASSERT_EQ(feed->lines.peek().size(), 3u);
    int changes = 0;
    // Registered after the first three lines have arrived, so the counter sees only what later
    // passes change.
    Off watching = feed->lines.onChange([&] { ++changes; });

    // An empty page tells no one.
    nextPass();
    EXPECT_EQ(changes, 0);

    // Two new lines as one change, with the ids 3 and 4.
    forgely.workflows().appendLog("o", "n", "r1", {{"build", 4, R"({"msg":"three","job":"test","step":"s2"})"},
                                                   {"deploy", 5, "four"}});
    nextPass();
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(feed->lines.peek().size(), 5u);
    EXPECT_EQ(feed->lines.peek()[3].id, 3);
    // The first line's text is JSON, whose msg, job and step replace the raw text and the job
    // "build" it was sent with. The second is plain text and keeps its own text and job.
    EXPECT_EQ(feed->lines.peek()[3].text(), "three");
    EXPECT_EQ(feed->lines.peek()[3].job(), "test");
    EXPECT_EQ(feed->lines.peek()[3].step(), "s2");
    EXPECT_EQ(feed->lines.peek()[4].id, 4);
    EXPECT_EQ(feed->lines.peek()[4].job(), "deploy");

    // A page without lines whose cursor moves on moves the feed's cursor, and tells no one.
    forgely.workflows().scriptPages("o", "n", "r1", FakeWorkflows::PageScript{7, std::nullopt});
    nextPass();
    EXPECT_EQ(feed->cursor(), 7);
    EXPECT_EQ(changes, 1);
    // Removing the script lets the next pass read the fake's own log again.
    forgely.workflows().scriptPages("o", "n", "r1", std::nullopt);
    // Calling the returned handle ends the subscription, whose callback refers to a local counter.
    watching();

    forgely.workflows().setStatus("o", "n", "r1", "failure", 1767225700000.0);
    // The new status is only seen when a pass reads the detail, so one more pass is needed before
    // following ends.
    nextPass();
    EXPECT_FALSE(feed->following.peek());
}

TEST_F(LogFeeds, TruncationSticksAndAStuckCursorWaitsForTheNextPass) {
    forgely.workflows().addRun("o", "n", run("r1", 1, "running"));
    appendLines("r1", 10);
    forgely.workflows().dropLog("o", "n", "r1", 4);
    std::size_t mark = counting->finished;
    auto feed = start("r1");
    waitForAnswers(mark);
    EXPECT_TRUE(feed->truncated.peek());
    EXPECT_EQ(feed->lines.peek().size(), 6u);
    EXPECT_EQ(feed->lines.peek()[0].text(), "line 4");
    nextPass();
    EXPECT_TRUE(feed->truncated.peek()) << "a later page without truncation leaves it set";

    // "more" with a cursor that does not move: one page a pass, not a page loop without end.
    std::int64_t cursor = feed->cursor();
    // The page claims that more is ready while returning the cursor it was asked for, which would
    // never end if the feed trusted "more" alone.
    forgely.workflows().scriptPages("o", "n", "r1", FakeWorkflows::PageScript{cursor, true});
    std::size_t before = pages("r1");
    nextPass();
    EXPECT_EQ(pages("r1"), before + 1);
    nextPass();
    EXPECT_EQ(pages("r1"), before + 2);
    EXPECT_TRUE(feed->following.peek());
}

TEST_F(LogFeeds, AFailedDetailKeepsThePagesReadBeforeItUntilAPassSucceeds) {
    forgely.workflows().addRun("o", "n", run("r1", 1, "running"));
    forgely.workflows().setPageSize(2);
    appendLines("r1", 4);
    // Only the detail request is refused. The four lines come in pages of two before it, so they
    // and the cursor 4 are kept although the pass ends with an error.
    forgely.workflows().refuseNext("GET", {"o", "n", "actions", "runs", "r1"}, 502, R"({"error":"Bad gateway"})");
    std::size_t mark = counting->finished;
    auto feed = start("r1");
    waitForAnswers(mark);
    EXPECT_EQ(feed->lines.peek().size(), 4u);
    EXPECT_EQ(feed->cursor(), 4);
    EXPECT_EQ(feed->detail.peek(), std::nullopt);
    EXPECT_EQ(feed->error.peek(), "Forgely refused (502): Bad gateway");
    EXPECT_TRUE(feed->following.peek());

    // This time the log request fails, so the new error replaces the old one and the cursor stays
    // at 4, ready to ask again from the same place.
    forgely.failNext("GET", "/repos/o/n/actions/runs/r1/logs", {500, "down"});
    nextPass();
    EXPECT_EQ(feed->error.peek(), "Forgely refused (500): down");
    EXPECT_EQ(feed->cursor(), 4);
    // Both failures were set for one request each, so this pass succeeds, clears the error and
    // brings the detail that was missing so far.
    nextPass();
    EXPECT_EQ(feed->error.peek(), std::nullopt);
    EXPECT_TRUE(feed->detail.peek());
}

TEST_F(LogFeeds, EveryValueReachesTheServiceAsOneSegment) {
    forgely.workflows().addRun("my org", "n", run("7?x", 1, "success"));
    forgely.workflows().addRun("my org", "n", run("a/b", 2, "success"));
    auto first = start("7?x", "my org", "n");
    auto second = start("a/b", "my org", "n");
    // Both runs have finished, so each feed ends by itself after one page and one detail.
    waitFor([&] { return !first->following.peek() && !second->following.peek(); });
    EXPECT_EQ(first->error.peek(), std::nullopt);
    EXPECT_EQ(second->error.peek(), std::nullopt);
    // Request counts use the encoded path as sent, while the calls checked below hold the decoded
    // segments. Together they show that a ? or / inside an id survives the trip as one value.
    EXPECT_EQ(requestCount("GET", "/repos/my%20org/n/actions/runs/7%3Fx/logs"), 1u);
    EXPECT_EQ(requestCount("GET", "/repos/my%20org/n/actions/runs/a%2Fb"), 1u);
    std::vector<std::vector<std::string>> segments;
    for (const auto& call : forgely.workflows().calls()) segments.push_back(call.segments);
    EXPECT_NE(std::ranges::find(segments, std::vector<std::string>{"my org", "n", "actions", "runs", "7?x", "logs"}),
              segments.end());
    EXPECT_NE(std::ranges::find(segments, std::vector<std::string>{"my org", "n", "actions", "runs", "a/b"}),
              segments.end());

    forgely.workflows().setFiles("my org", "n", {{".forgely/workflows/ci?.yml", "CI", "active", true}});
    std::filesystem::path folder = sandbox.committed("site", {{"a.txt", "a\n"}});
    // The remote points at the fake's own origin with the owner encoded, so the model has to
    // decode "my%20org" to find the repository.
    sandbox.git(folder, {"remote", "add", "origin", forgely.origin() + "/my%20org/n.git"});
    projects->focusedFolder = folder.string();
    makeModel();
    model->refocus();
    // Finding the repository takes time after refocus(), and the dispatch needs it, so the test
    // waits for the source first.
    waitFor([&] { return model->source.peek().repo() == ForgelyRepo{"my org", "n"}; });
    model->dispatch();
    waitFor([&] { return !logged("runs.dispatch").empty(); });
    ASSERT_EQ(forgely.workflows().dispatches().size(), 1u);
    // The workflow is named by its file name without the folder, and its ? is encoded in the path.
    EXPECT_EQ(forgely.workflows().dispatches()[0].file, "ci?.yml");
    EXPECT_EQ(requestCount("POST", "/repos/my%20org/n/actions/workflows/ci%3F.yml/dispatches"), 1u);
}

TEST_F(LogFeeds, ALogTabStartsAFeedTitledAfterItsRunAndStopsItWhenItCloses) {
    forgely.workflows().addRun("o", "n", run("r1", 7, "running"));
    appendLines("r1", 2);
    // Opens a tab by hand on a child scope with the given saved state. The scope is returned with
    // the view so that the test can close the tab when it chooses; titles is captured by reference
    // and has to outlive the tab.
    auto open = [&](const std::string& state, std::vector<std::string>& titles, int& built) {
        std::shared_ptr<PluginScope> tabScope = scope->child("tab");
        auto context = TabContext::make(TabInfo{UUID::random(), "conveyor.log", "Run Log"}, tabScope,
                                        Data(state.begin(), state.end()), [](const std::optional<Data>&) {},
                                        [&titles](const std::string& title) { titles.push_back(title); });
        PluginView view = logTab(scope, context, [&built](std::shared_ptr<LogFeed> feed, LogTabState) {
            ++built;
            return ui::Text(std::to_string(feed->lines.peek().size()));
        });
        return std::make_pair(tabScope, view);
    };

    // Signing in has already sent requests, so the checks below compare with this count and not
    // with zero.
    const std::size_t signedIn = requestCount();
    // A number stored as a string, a missing title and text that is not JSON each make the state
    // unreadable. The tab then sets no title and sends nothing.
    for (const std::string lost : {R"({"owner":"o","repo":"n","run":"r1","number":"7","title":"CI"})",
                                   R"({"owner":"o","repo":"n","run":"r1","number":7})", "not json"}) {
        std::vector<std::string> titles;
        int built = 0;
        auto [tabScope, view] = open(lost, titles, built);
        fixture.loop.runUntilIdle();
        EXPECT_TRUE(titles.empty()) << lost;
        EXPECT_EQ(requestCount(), signedIn) << lost;
        tabScope->dispose();
    }

    std::vector<std::string> titles;
    int built = 0;
    auto [tabScope, view] = open(R"({"owner":"o","repo":"n","run":"r1","number":7,"title":"CI"})", titles, built);
    // Checked before any waiting: the title comes from the saved state, not from an answer of the
    // service.
    EXPECT_EQ(titles, std::vector<std::string>{"CI #7"});
    waitFor([&] { return details("r1") == 1; });
    waitForAnswers(0);
    nextPass();
    // A second detail request shows that the feed was still following, which gives the silence
    // after closing its meaning.
    EXPECT_EQ(details("r1"), 2u);
    // This feed is not in the fixture's list, so disposing the tab's scope is what has to stop it.
    tabScope->dispose();
    std::size_t sent = requestCount();
    fixture.loop.advance(std::chrono::seconds(5));
    fixture.loop.runUntilIdle();
    EXPECT_EQ(requestCount(), sent) << "a closed tab's feed follows no more";
}

}  // namespace
}  // namespace vexo::conveyor::testing
