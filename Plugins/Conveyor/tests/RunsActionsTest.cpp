// Dispatch, cancel and re-run against the fake Forgely: the workflow chosen, the body sent, what is
// logged, the refusals shown, and nothing sent without a repository.

#include "RunsFixture.h"

#include "Base/JsonParser.h"
#include "Base/Uuid.h"

namespace vexo::conveyor::testing {
namespace {

class RunsActions : public RunsFixture {
protected:
    // Needs makeModel() first. It waits for the list as well as the repository, because the tests
    // read runs.peek()[0] and take request counts straight afterwards.
    void follow(const std::string& folder, const ForgelyRepo& repo) {
        projects->focusedFolder = folder;
        model->refocus();
        waitFor([&] { return model->source.peek().repo() == repo && model->loaded.peek(); });
    }
    // Parses the body and picks out one member, since the body as a whole differs from one
    // dispatch to the next by its request_id.
    static std::optional<std::string> sent(const FakeWorkflows::Dispatch& dispatch, const std::string& key) {
        return base::parseJson(dispatch.body).stringAt(key);
    }
};

TEST_F(RunsActions, DispatchStartsTheFirstActiveManualWorkflowOnTheBranch) {
    // Only the third file meets both conditions first: manual.yml takes manual runs but is
    // disabled, ci.yml is active but takes none, and later.yml would do but comes after
    // release.yml.
    forgely.workflows().setFiles("o", "n", {{".forgely/workflows/manual.yml", "Manual", "disabled", true},
                                            {".forgely/workflows/ci.yml", "CI", "active", false},
                                            {".forgely/workflows/release.yml", "Release", "active", true},
                                            {".forgely/workflows/later.yml", "Later", "active", true}});
    std::string folder = hostedRepository("site", "o", "n");
    // The branch is switched before follow(), because the lookup made there is what reads it.
    sandbox.git(folder, {"checkout", "-q", "-b", "topic"});
    signIn();
    makeModel();
    follow(folder, {"o", "n"});
    // A pick that matches no run, set so that the check near the end can show a successful
    // dispatch clearing it.
    model->pickedRun.set("elsewhere");
    model->dispatch();
    // Sent without waiting for the first answer, so two dispatches of the same workflow on the
    // same branch differ only in their request_id.
    model->dispatch();
    waitFor([&] { return logged("runs.dispatch").size() == 2; });
    auto dispatches = forgely.workflows().dispatches();
    // Stops here on a wrong count, as the lines below index both entries.
    ASSERT_EQ(dispatches.size(), 2u);
    EXPECT_EQ(dispatches[0].file, "release.yml");
    EXPECT_EQ(sent(dispatches[0], "ref"), "topic");
    std::optional<std::string> first = sent(dispatches[0], "request_id");
    std::optional<std::string> second = sent(dispatches[1], "request_id");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    for (const std::string& id : {*first, *second}) {
        ASSERT_TRUE(base::Uuid::fromString(id)) << id;
        // Turning the parsed id back into lowercase text and getting the same string shows that it
        // was sent in lowercase.
        EXPECT_EQ(base::Uuid::fromString(id)->toLowercaseString(), id);
    }
    // The two answers may come back in either order.
    std::vector<std::string> dispatched = logged("runs.dispatch");
    std::ranges::sort(dispatched);
    EXPECT_EQ(dispatched, (std::vector<std::string>{"#1 .forgely/workflows/release.yml on topic",
                                                    "#2 .forgely/workflows/release.yml on topic"}));
    EXPECT_EQ(model->pickedRun.peek(), std::nullopt);
    // No run was added to the fake by hand, so the two listed here can only come from the
    // dispatches.
    waitFor([&] { return model->runs.peek().size() == 2; });
}

TEST_F(RunsActions, ADetachedHeadDispatchesOnMainAndRefusalsAreShown) {
    forgely.workflows().setFiles("o", "n", {{".forgely/workflows/ci.yml", "CI", "active", true}});
    forgely.workflows().setFiles("o", "none", {{".forgely/workflows/ci.yml", "CI", "active", false}});
    std::string folder = hostedRepository("site", "o", "n");
    // There is no branch to send now, and the dispatch is expected to fall back to "main" as its
    // ref.
    sandbox.git(folder, {"checkout", "-q", "--detach"});
    signIn();
    makeModel();
    follow(folder, {"o", "n"});
    model->dispatch();
    waitFor([&] { return logged("runs.dispatch").size() == 1; });
    EXPECT_EQ(sent(forgely.workflows().dispatches()[0], "ref"), "main");

    // A poll that succeeds meanwhile clears the error again: every text shown counts.
    std::vector<std::string> shown;
    // The handler also runs when the error is cleared, which it skips. It holds a reference to
    // `shown`, so the subscription is ended by calling watching() once the last text has arrived.
    Off watching = model->error.onChange([&] {
        if (model->error.peek()) shown.push_back(*model->error.peek());
    });
    // A refused dispatch must leave the pick alone, unlike a successful one, which clears it.
    model->pickedRun.set("r9");
    // The text shown is put together from this answer: the status 409 and the "error" member of
    // the body.
    forgely.failNext("POST", "/repos/o/n/actions/workflows/ci.yml/dispatches", {409, R"({"error":"Busy now"})"});
    model->dispatch();
    waitFor([&] { return !shown.empty(); });
    EXPECT_EQ(shown, std::vector<std::string>{"Forgely refused (409): Busy now"});
    EXPECT_EQ(model->pickedRun.peek(), "r9");
    // Still the one line from the first dispatch; the refused one adds none.
    EXPECT_EQ(logged("runs.dispatch").size(), 1u);

    std::string other = hostedRepository("none", "o", "none");
    follow(other, {"o", "none"});
    // Counted after follow() has seen the list load. The clock is manual and stands still from
    // here on, so no timed poll adds to the count.
    std::size_t before = requestCount();
    model->dispatch();
    waitFor([&] { return shown.size() == 2; });
    watching();
    EXPECT_EQ(shown.back(), "No workflow in o/none accepts manual runs (on: workflow_dispatch).");
    EXPECT_EQ(requestCount(), before + 1) << "only the workflow list was asked for";
    EXPECT_EQ(host->notices, std::vector<std::string>{shown.back()}) << "told where the person is, too";
}

TEST_F(RunsActions, CancelAndRerunLogAndPollOrShowTheRefusal) {
    forgely.workflows().addRun("o", "n", run("r41", 41, "running"));
    std::string folder = hostedRepository("site", "o", "n");
    signIn();
    makeModel();
    follow(folder, {"o", "n"});
    model->pickedRun.set("r41");
    // A copy, because the polls that follow replace the list it comes from.
    WorkflowRun running = model->runs.peek()[0];
    // Taken before the cancel. The test never advances the clock, so a higher count later means
    // that the cancel itself led to a poll.
    std::size_t lists = requestCount("GET", "/repos/o/n/actions/runs");
    model->cancel(running);
    waitFor([&] { return !logged("runs.cancel").empty(); });
    EXPECT_EQ(logged("runs.cancel"), std::vector<std::string>{"#41"});
    EXPECT_EQ(model->pickedRun.peek(), "r41");
    waitFor([&] { return model->runs.peek()[0].status == "canceled"; });
    EXPECT_GT(requestCount("GET", "/repos/o/n/actions/runs"), lists) << "polled again at once";

    // A poll that succeeds meanwhile clears the error again: every text shown counts.
    std::optional<std::string> refusal;
    Off watching = model->error.onChange([&] {
        if (model->error.peek()) refusal = model->error.peek();
    });
    // The run is already canceled by now, so the fake refuses this second cancel with 409.
    model->cancel(model->runs.peek()[0]);
    waitFor([&] { return refusal.has_value(); });
    watching();
    EXPECT_EQ(refusal, "Forgely refused (409): The run has already finished.");
    // The same finished run that could not be canceled again can be started again.
    model->rerun(model->runs.peek()[0]);
    waitFor([&] { return !logged("runs.rerun").empty(); });
    EXPECT_EQ(logged("runs.rerun"), std::vector<std::string>{"#41"});
}

TEST_F(RunsActions, NothingIsSentForAFolderNotOnTheService) {
    std::filesystem::path plain = sandbox.root() / "plain";
    std::filesystem::create_directories(plain);
    // Signing in leaves the lack of a repository as the only reason for sending nothing.
    signIn();
    makeModel();
    projects->focusedFolder = plain.string();
    model->refocus();
    waitFor([&] { return model->source.peek() == RunsSource::notOnForgely(plain.string()); });
    std::size_t before = requestCount();
    WorkflowRun some;
    // An id is all this run has; the calls below must stop before they use it in a request.
    some.id = "r1";
    model->dispatch();
    model->cancel(some);
    model->rerun(some);
    // Lets work that the three calls may have queued run first. Comparing the counts at once would
    // pass even if a request were about to go out.
    fixture.loop.runUntilIdle();
    EXPECT_EQ(requestCount(), before);
    EXPECT_EQ(model->error.peek(), std::nullopt);
    EXPECT_EQ(host->notices, std::vector<std::string>{"plain has no repository on Forgely."}) << "a dispatch says why";
    EXPECT_EQ(host->beeps, 1);
}

}  // namespace
}  // namespace vexo::conveyor::testing
