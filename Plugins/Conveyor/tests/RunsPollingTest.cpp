// The runs model's polling on the manual clock: what a poll logs and fetches, its waits and ticks,
// failures shown once, and answers for a repository no longer in focus.

#include "RunsFixture.h"

namespace vexo::conveyor::testing {
namespace {

class RunsPolling : public RunsFixture {
protected:
    void follow(const std::string& owner, const std::string& name) {
        std::string folder = hostedRepository(owner + "-" + name, owner, name);
        projects->focusedFolder = folder;
        model->refocus();
    }
    // Runs `action` and waits for the poll it leads to (a poll ends by stamping `lastPoll` with the
    // clock, which `action` moves on).
    void pollAfter(const std::function<void()>& action) {
        std::optional<base::Date> before = model->lastPoll.peek();
        action();
        waitFor([&] { return model->lastPoll.peek() != before; });
    }
    // A poll now, a moment later than the last one.
    void pollAgain() {
        pollAfter([&] {
            fixture.loop.advance(std::chrono::milliseconds(1));
            model->pollNow();
        });
    }
    void advance(std::chrono::seconds by) { fixture.loop.advance(by); }
};

TEST_F(RunsPolling, ChangesAreLoggedOnceAndAFinishedRunIsNotFetchedAgain) {
    forgely.workflows().addRun("o", "n", run("r40", 40, "success"));
    forgely.workflows().addRun("o", "n", run("r41", 41, "running"));
    signIn();
    makeModel();
    follow("o", "n");
    waitFor([&] { return model->loaded.peek(); });
    EXPECT_EQ(logged("runs.run"), (std::vector<std::string>{"#41 CI new \u2192 running", "#40 CI new \u2192 success"}));
    EXPECT_EQ(model->section()->badge, 1);
    EXPECT_EQ(model->detail.peek()->run.id, "r41");

    // An unchanged list logs nothing; the open run's detail is fetched on every poll.
    const std::string detailPath = "/repos/o/n/actions/runs/r41";
    pollAfter([&] { advance(std::chrono::seconds(2)); });
    EXPECT_EQ(logged("runs.run").size(), 2u);
    EXPECT_EQ(requestCount("GET", detailPath), 2u);

    forgely.workflows().setStatus("o", "n", "r41", "success", 1767225700000.0);
    forgely.workflows().addRun("o", "n", run("r42", 42, "queued"));
    pollAfter([&] {
        fixture.loop.advance(std::chrono::milliseconds(1));
        model->pick(model->runs.peek()[0]);  // follow r41 while r42 appears above it
    });
    EXPECT_EQ(logged("runs.run"),
              (std::vector<std::string>{"#41 CI new \u2192 running", "#40 CI new \u2192 success",
                                        "#42 CI new \u2192 queued", "#41 CI running \u2192 success"}));
    ASSERT_EQ(model->pickedRun.peek(), std::nullopt) << "r41 was the latest when picked";

    pollAfter([&] {
        fixture.loop.advance(std::chrono::milliseconds(1));
        model->pick(model->runs.peek()[1]);
    });
    EXPECT_EQ(model->pickedRun.peek(), "r41");
    std::size_t fetched = requestCount("GET", detailPath);
    EXPECT_EQ(model->detail.peek()->run.status, "success");
    pollAgain();
    EXPECT_EQ(requestCount("GET", detailPath), fetched) << "a finished run with the same status is not fetched again";

    forgely.workflows().setStatus("o", "n", "r41", "failure", 1767225700000.0);
    pollAgain();
    EXPECT_EQ(requestCount("GET", detailPath), fetched + 1) << "a changed status fetches again";
}

TEST_F(RunsPolling, WaitsTwoSecondsTickingWhileARunIsOpenElseFifteen) {
    forgely.workflows().addRun("o", "n", run("r1", 1, "running"));
    signIn();
    makeModel();
    follow("o", "n");
    waitFor([&] { return model->loaded.peek(); });
    const std::string listPath = "/repos/o/n/actions/runs";
    std::size_t lists = requestCount("GET", listPath);
    EXPECT_EQ(lists, 1u);

    advance(std::chrono::seconds(1));
    EXPECT_EQ(model->tick.peek(), fixture.clock->wallNow()) << "ticks each second while a run is open";
    EXPECT_EQ(requestCount("GET", listPath), lists);
    forgely.workflows().setStatus("o", "n", "r1", "success", 1767225700000.0);
    pollAfter([&] { advance(std::chrono::seconds(1)); });
    EXPECT_EQ(requestCount("GET", listPath), lists + 1);
    EXPECT_FALSE(model->anyOpen());

    // Nothing open: the next poll comes after 15 seconds, and the clock does not tick between.
    base::Date polled = model->tick.peek();
    advance(std::chrono::seconds(14));
    fixture.loop.runUntilIdle();
    EXPECT_EQ(model->tick.peek(), polled);
    EXPECT_EQ(requestCount("GET", listPath), lists + 1);
    pollAfter([&] { advance(std::chrono::seconds(1)); });
    EXPECT_EQ(requestCount("GET", listPath), lists + 2);
}

TEST_F(RunsPolling, AFailureIsShownAndLoggedOnceUntilAPollSucceeds) {
    forgely.workflows().addRun("o", "n", run("r1", 1, "success"));
    signIn();
    makeModel();
    follow("o", "n");
    waitFor([&] { return model->loaded.peek(); });
    std::vector<WorkflowRun> listed = model->runs.peek();

    for (int i = 0; i < 2; ++i)
        forgely.failNext("GET", "/repos/o/n/actions/runs", {503, R"({"error":"Try later"})"});
    forgely.failNext("GET", "/repos/o/n/actions/runs", {500, "boom"});
    for (const char* expected : {"Forgely refused (503): Try later", "Forgely refused (503): Try later",
                                 "Forgely refused (500): boom"}) {
        pollAgain();
        EXPECT_EQ(model->error.peek(), expected);
        EXPECT_EQ(model->runs.peek(), listed) << "the last good list stays";
    }
    EXPECT_EQ(logged("runs.error"),
              (std::vector<std::string>{"Forgely refused (503): Try later", "Forgely refused (500): boom"}));

    // An answer that lacks a required member fails with the decoder's text.
    forgely.failNext("GET", "/repos/o/n/actions/runs", {200, R"([{"id":"x","number":1}])"});
    pollAgain();
    ASSERT_TRUE(model->error.peek());
    EXPECT_FALSE(model->error.peek()->empty());

    pollAgain();
    EXPECT_EQ(model->error.peek(), std::nullopt);
}

TEST_F(RunsPolling, AListForARepositoryNoLongerInFocusIsDropped) {
    forgely.workflows().addRun("o", "a", run("a1", 1, "running"));
    forgely.workflows().addRun("o", "b", run("b1", 1, "success"));
    signIn();
    makeModel();
    // A's list is asked for and held while the focus moves on to B.
    forgely.workflows().hold("o", "a");
    std::size_t asked = counting->started;
    follow("o", "a");
    waitFor([&] { return model->source.peek().repo() == ForgelyRepo{"o", "a"} && counting->started > asked; });
    follow("o", "b");
    waitFor([&] { return model->source.peek().repo() == ForgelyRepo{"o", "b"} && model->loaded.peek(); });
    forgely.workflows().release("o", "a");
    pollAgain();
    ASSERT_EQ(model->runs.peek().size(), 1u);
    EXPECT_EQ(model->runs.peek()[0].id, "b1");
    EXPECT_EQ(logged("runs.run"), std::vector<std::string>{"#1 CI new \u2192 success"});
}

TEST_F(RunsPolling, AnEmptyListClearsTheDetail) {
    signIn();
    makeModel();
    follow("o", "empty");
    waitFor([&] { return model->loaded.peek(); });
    EXPECT_TRUE(model->runs.peek().empty());
    EXPECT_EQ(model->detail.peek(), std::nullopt);
    EXPECT_EQ(model->section(), std::nullopt) << "no section state while the list is empty";
    EXPECT_EQ(model->error.peek(), std::nullopt);
}

}  // namespace
}  // namespace vexo::conveyor::testing
