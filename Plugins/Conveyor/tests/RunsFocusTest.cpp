// The runs model's focus: which folder it follows, the repository it finds there and logs, the
// hosts that count while signed out, the section's state, picking a run, log tabs and web pages.

#include "RunsFixture.h"

#include "Model/LogTabState.h"

#include "Kit/TabStates.h"

namespace vexo::conveyor::testing {
namespace {

using RunsFocus = RunsFixture;

// The workspace holds a tab's state as bytes, so the JSON text is copied over character by
// character.
OpenTab sessionTab(const TabInfo& info, const std::string& state) {
    return OpenTab{info, Data(state.begin(), state.end())};
}

TEST_F(RunsFocus, TheSessionFolderComesFirstThenTheStageThreadThenTheProject) {
    std::string projectRepo = hostedRepository("project", "o", "project");
    std::string sessionRepo = hostedRepository("session", "o", "session");
    std::filesystem::path plain = sandbox.root() / "plain";
    std::filesystem::create_directories(plain / "inner");
    // Both folders are projects, but only the first is a repository. The thread below works in
    // plain/inner, which belongs to the second.
    projects->projects = {Project{projectRepo}, Project{plain.string()}};
    projects->focusedFolder = projectRepo;
    threads->published["chat"] = {ThreadSummary{"t1", "claude", "Plan", (plain / "inner").string(), Date{}}};
    signIn();
    makeModel();
    // Each lookup that changes the source adds one log line. The steps below wait for the next
    // number, as the lookup finishes only after refocus() has returned.
    auto sources = [&] { return logged("runs.source").size(); };

    model->refocus();
    waitFor([&] { return sources() == 1; });
    EXPECT_EQ(logged("runs.source").back(), "o/project at " + projectRepo + " on main");

    // A focused session tab with a folder wins over the project.
    TabInfo session{UUID::random(), "vexo.session", "Agent"};
    host->fakeWorkspace->tabs = {sessionTab(session, R"({"thread":"s1","folder":")" + sessionRepo + R"("})")};
    // Focus only names the tab; the folder is in the state kept in the tab list above, so both
    // have to be set.
    host->fakeWorkspace->setFocusedTab(session);
    model->refocus();
    waitFor([&] { return sources() == 2; });
    EXPECT_EQ(model->source.peek(), RunsSource::repository({"o", "session"}, sessionRepo, "main"));

    // A session tab without a folder falls through to the stage thread, whose folder widens to its
    // project; a folder that is no repository is not hosted.
    host->fakeWorkspace->tabs = {sessionTab(session, R"({"thread":"s1"})")};
    // Thread t1 is listed with plain/inner, and the expected line names plain, the project around
    // it.
    host->fakeWorkspace->stageThreadAnswer = "t1";
    model->refocus();
    waitFor([&] { return sources() == 3; });
    EXPECT_EQ(logged("runs.source").back(), "not hosted: " + plain.string());
    EXPECT_EQ(model->source.peek(), RunsSource::notOnForgely(plain.string()));

    // Another folder of the same project resolves nothing again.
    threads->published["chat"][0].folder = plain.string();
    model->refocus();
    // Nothing is expected to happen, so there is no condition to wait for. The loop is run dry
    // instead, and the count must still be 3.
    fixture.loop.runUntilIdle();
    EXPECT_EQ(sources(), 3u);

    // A stage thread that is not listed gives no folder, even with a project focused.
    host->fakeWorkspace->stageThreadAnswer = "t9";
    // No listed thread is called t9. The focused folder is still the project repository, which
    // shows that an unknown stage thread ends the search and does not fall through to it.
    model->refocus();
    waitFor([&] { return sources() == 4; });
    EXPECT_EQ(logged("runs.source").back(), "none");
    EXPECT_EQ(model->source.peek(), RunsSource::none());
}

TEST_F(RunsFocus, ADetachedHeadLogsAQuestionMarkAndSignedOutTheConfiguredHostCounts) {
    std::string folder = hostedRepository("detached", "o", "n");
    sandbox.git(folder, {"checkout", "-q", "--detach"});
    projects->focusedFolder = folder;
    makeModel();
    // The account part of this test means nothing if the model is signed in, so it stops here.
    ASSERT_FALSE(model->signedIn());
    model->refocus();
    waitFor([&] { return !logged("runs.source").empty(); });
    EXPECT_EQ(logged("runs.source").back(), "o/n at " + folder + " on ?");
    // Signed out, both entries come from the one configured address, and the repeat is kept.
    EXPECT_EQ(model->hosts(), (std::vector<std::string>{forgelyHost(), forgelyHost()}));
    EXPECT_EQ(model->webURL(), URL(forgely.origin() + "/o/n/actions"));
    fixture.loop.runUntilIdle();
    EXPECT_EQ(requestCount(), 0u) << "no polling while signed out";

    // With no address configured there are no hosts and no web pages.
    host->settings.erase({"vexo", "forgely.api"});
    // The setting is read at each call: the hosts are gone at once, with no refocus in between.
    EXPECT_TRUE(model->hosts().empty());
    EXPECT_EQ(model->webURL(), std::nullopt);
}

TEST_F(RunsFocus, SigningInAndOutLooksTheRepositoryUpAgainAndClearsTheRuns) {
    std::string folder = hostedRepository("site", "o", "n");
    forgely.workflows().addRun("o", "n", run("r1", 1, "success"));
    projects->focusedFolder = folder;
    makeModel();
    model->refocus();
    // The first lookup happens signed out and finds the repository without loading its runs.
    waitFor([&] { return logged("runs.source").size() == 1; });
    signIn();
    // The fixture's signIn() does not reach the model, so the change is announced by hand. This
    // leads to the second lookup, and now the list is loaded.
    model->accountChanged();
    waitFor([&] { return model->loaded.peek() && model->runs.peek().size() == 1; });
    EXPECT_EQ(logged("runs.source").size(), 2u);

    signOut();
    model->accountChanged();
    waitFor([&] { return logged("runs.source").size() == 3; });
    EXPECT_TRUE(model->runs.peek().empty());
    EXPECT_FALSE(model->loaded.peek());
    // The repository outlives the sign-out because its remote names the configured host, which
    // counts without an account. Only the runs and the loaded flag are reset.
    EXPECT_EQ(model->source.peek().repo(), (ForgelyRepo{"o", "n"}));
}

TEST_F(RunsFocus, SectionPickLogTabsAndWebPages) {
    std::string folder = hostedRepository("site", "o", "n");
    projects->focusedFolder = folder;
    forgely.workflows().addRun("o", "n", run("r6", 6, "success"));
    forgely.workflows().addRun("o", "n", run("r7", 7, "failure"));
    signIn();
    makeModel();
    // Before the first refocus there is no list, and so no section state at all. That differs from
    // the badge of 0 below, where runs are listed but have all finished.
    EXPECT_EQ(model->section(), std::nullopt);
    model->refocus();
    waitFor([&] { return model->loaded.peek(); });
    ASSERT_EQ(model->runs.peek().size(), 2u);
    std::optional<SidebarSectionState> section = model->section();
    ASSERT_TRUE(section);
    EXPECT_EQ(section->badge, 0) << "a badge of 0 when no run is open";
    ASSERT_TRUE(section->action);
    EXPECT_EQ(section->action->title, "Run Workflow");
    EXPECT_EQ(section->action->symbol, "play");

    // The newest run comes first, so index 0 is r7 and index 1 is r6. Both are copied, as later
    // polls replace the list.
    WorkflowRun latest = model->runs.peek()[0];
    WorkflowRun older = model->runs.peek()[1];
    EXPECT_EQ(model->detail.peek()->run.id, "r7");
    // The page address ends in the run's number, 7, and not in its id, r7.
    EXPECT_EQ(model->webURL(latest), URL(forgely.origin() + "/o/n/actions/runs/7"));

    model->pick(older);
    EXPECT_EQ(model->pickedRun.peek(), "r6");
    // The old detail goes at once, before the new one is fetched, so r7's detail is never shown
    // under r6.
    EXPECT_EQ(model->detail.peek(), std::nullopt) << "the latest run's detail is dropped";
    waitFor([&] { return model->detail.peek() && model->detail.peek()->run.id == "r6"; });
    // Picking the newest run is stored as no pick, which means following whichever run is the
    // latest.
    model->pick(latest);
    EXPECT_EQ(model->pickedRun.peek(), std::nullopt);

    // The pick was just cleared, so the tab must take its run from the argument and not from the
    // pick.
    model->openLog(older);
    ASSERT_EQ(host->fakeWorkspace->openTabCalls.size(), 1u);
    const auto& opened = host->fakeWorkspace->openTabCalls[0];
    EXPECT_EQ(opened.type, "conveyor.log");
    EXPECT_EQ(opened.placement, TabPlacement::splitRight);
    // "CI" matches the workflow path .forgely/workflows/CI.yml without its folders and extension;
    // the test gives the run no other name.
    EXPECT_EQ(LogTabState::decode(opened.state), (LogTabState{"o", "n", "r6", 6, "CI"}));
}

}  // namespace
}  // namespace vexo::conveyor::testing
