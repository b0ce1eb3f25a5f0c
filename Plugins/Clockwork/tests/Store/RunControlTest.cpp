// Run control with scripted runners: starting and refusing runs, feed runs with their completion,
// recording the newest twenty, the notices each level allows, and tidying earlier sessions.

#include "tests/StoreFixture.h"

#include "Testing/FakeSessions.h"

namespace vexo::clockwork {
namespace {

using namespace std::chrono_literals;
using testing::at;

// Checks what the store does around a run while scripted runners stand in for the work. Each
// accepted run or fire adds a runner to the fixture's list, and the run goes on until the test
// calls end on it or the store stops it, so a test decides when steps, waits and failures arrive.
// Results are then read from the store's records, the log lines by kind, the notices and the fake
// sessions. The shared automation has a manual trigger and one agent step, and keeps its default
// notice level unless a test changes it.
class RunControl : public testing::StoreFixture {
protected:
    Node button = testing::step(NodeKind::manual);
    Node agent = testing::step(NodeKind::agent);
    Automation automation = testing::automationOf({button, agent}, at("2026-01-01T00:00:00Z"), "Deploy");

    // The store works from what was written here, so a test that changes the automation, such as
    // its notice level, must do so before this call.
    AutomationStore& startWith(std::vector<Automation> automations) {
        writeAutomations(automations);
        return start();
    }
    std::string id() const { return automation.id.toString(); }
    // An agent step of the run with its session and output.
    RunRecord::Step agentStep(testing::ScriptedRunner& runner, std::string session, std::optional<std::string> output) {
        // The session set here is what notice clicks, tidying and opening a thread go by. An
        // output of nullopt stands for an agent that left no text.
        RunRecord::Step step = runner.step("Agent", RunRecord::State::done);
        step.session = std::move(session);
        step.agent = "claude";
        step.folder = "/work/app";
        step.output = std::move(output);
        return step;
    }
};

TEST_F(RunControl, ASecondRunWhileOneGoesIsRefused) {
    startWith({automation});
    EXPECT_TRUE(store->run(automation.id));
    // The third argument marks the run as scheduled, which shows in the busy line. A refusal
    // returns false and makes no runner.
    EXPECT_FALSE(store->run(automation.id, std::nullopt, true));
    EXPECT_EQ(logged("run"), (std::vector<std::string>{id() + " Deploy, scheduled: false, triggers: 1"}));
    EXPECT_EQ(logged("busy"), (std::vector<std::string>{id() + " scheduled: true"}));
    EXPECT_EQ(runners.size(), 1u);
    runners[0]->end();
    EXPECT_TRUE(store->run(automation.id));
    // An id no automation has is refused the same way and also logs under busy, not under a kind
    // of its own.
    UUID unknown = UUID::random();
    EXPECT_FALSE(store->run(unknown));
    EXPECT_EQ(logged("busy").back(), unknown.toString() + " scheduled: false");
}

TEST_F(RunControl, RunButtonsAreTheDefaultTriggersElseEveryTrigger) {
    Node second = testing::step(NodeKind::manual);
    Node hourly = testing::hourly(0);
    Automation buttons = testing::automationOf({button, hourly, second, agent}, now(), "Buttons");
    Node feed = testing::step(NodeKind::feed);
    Automation triggers = testing::automationOf({hourly, agent, feed}, now(), "Triggers");
    Automation none = testing::automationOf({agent}, now(), "None");
    startWith({buttons, triggers, none});
    EXPECT_TRUE(store->run(buttons.id));
    // Two manual steps are present, so they alone are the triggers, in node order, and the hourly
    // one between them stays out.
    EXPECT_EQ(runners.back()->triggers(), (std::vector<UUID>{button.id, second.id}));
    EXPECT_TRUE(logged("run").back().ends_with("triggers: 2"));
    EXPECT_TRUE(store->run(triggers.id));
    // Without a manual step, the hourly and feed nodes both count, while the agent between them is
    // no trigger.
    EXPECT_EQ(runners.back()->triggers(), (std::vector<UUID>{hourly.id, feed.id}));
    // With no trigger to start from, whether none exists or the caller passes an empty list, the
    // run is refused before anything is logged, unlike a busy refusal.
    std::size_t lines = host->logLines.size();
    EXPECT_FALSE(store->run(none.id));
    EXPECT_FALSE(store->run(none.id, std::vector<UUID>{}));
    EXPECT_EQ(host->logLines.size(), lines);
}

TEST_F(RunControl, AFeedRunReportsHowItEndedOnce) {
    startWith({automation});
    std::vector<bool> completions;
    auto done = [&](bool ok) { completions.push_back(ok); };
    store->fire(automation.id, button.id, "{\"n\":1}", done);
    ASSERT_EQ(runners.size(), 1u);
    // The payload is keyed by the trigger it came in on, and a feed run counts as scheduled
    // although no clock started it.
    EXPECT_EQ(runners[0]->payloads(), (std::map<UUID, std::string>{{button.id, "{\"n\":1}"}}));
    EXPECT_TRUE(runners[0]->request().scheduled);
    std::size_t lines = host->logLines.size();
    store->fire(automation.id, button.id, "again", done);  // busy: false at once, nothing logged
    EXPECT_EQ(completions, (std::vector<bool>{false}));
    EXPECT_EQ(host->logLines.size(), lines);
    runners[0]->end();
    EXPECT_EQ(completions, (std::vector<bool>{false, true}));
    store->fire(automation.id, button.id, "", done);
    runners[1]->end(true, "Boom");
    store->fire(UUID::random(), button.id, "", done);
    // In order: false from the busy call, true from the first run's end, false from the run that
    // failed with Boom, and false at once for an automation that does not exist. No call reports
    // twice.
    EXPECT_EQ(completions, (std::vector<bool>{false, true, false, false}));
}

TEST_F(RunControl, FinishedRunsKeepTheNewestTwentyOnDisk) {
    startWith({automation});
    // Run i starts at minute i and lasts one minute. Of the 21 runs, the one from 00:00 drops out,
    // so the list goes from 00:01 to 00:20, oldest first, and a record's date is its start.
    for (int i = 0; i < 21; ++i) {
        store->run(automation.id);
        loop.loop.advance(1min);
        runners.back()->end();
    }
    const std::vector<RunRecord>& runs = store->runs().peek().at(automation.id);
    ASSERT_EQ(runs.size(), 20u);
    EXPECT_EQ(runs.front().date, at("2026-01-01T00:01:00Z"));
    EXPECT_EQ(runs.back().date, at("2026-01-01T00:20:00Z"));
    EXPECT_EQ(logged("done").back(), id() + " Deploy, 60s");
    // The file may be written after end returns, so the check polls. Testing for the file first
    // keeps the read off a path that is not there yet.
    ASSERT_TRUE(eventually([&] {
        std::error_code missing;
        if (!std::filesystem::exists(runFile(automation.id), missing)) return false;
        RecordList<RunRecord> saved = decodeRunList(base::parseJson(base::readTextFile(runFile(automation.id))));
        return saved.records == runs;
    }));
    EXPECT_EQ(store->latest(automation.id), runs.back());
}

TEST_F(RunControl, NoticesFollowTheAutomationsLevel) {
    Automation important = automation;
    Automation every = testing::automationOf({testing::step(NodeKind::manual)}, now(), "");
    every.notify = Automation::Notify::all;
    Automation quiet = testing::automationOf({testing::step(NodeKind::manual)}, now(), "Quiet");
    quiet.notify = Automation::Notify::off;
    startWith({important, every, quiet});
    std::string everyID = every.id.toString();

    // At the default level a run that ends well posts nothing; only waiting and failing do.
    store->run(important.id);
    runners.back()->end();
    EXPECT_TRUE(notices().empty());
    store->run(important.id);
    runners.back()->onWaiting(agent, Runner::Started{"s1", "claude", "/work/app"});
    runners.back()->end(true, "Boom");
    // Both notices of the run remain, each under its own id, and the failure is listed ahead of
    // the wait although the wait came first.
    EXPECT_EQ(notices(), (std::vector<std::string>{
                             "automations.failed-" + id() + ": Deploy: Agent failed: Boom",
                             "automations.waiting-" + id() + ": Deploy: Waiting for you. Open the thread to answer it."}));
    // Running the handler acts as a click: the waiting notice leads to session s1, the one handed
    // to onWaiting.
    NotificationRelay::shared()->runHandler("automations.waiting-" + id());
    EXPECT_EQ(host->fakeSessions->shown, (std::vector<SessionID>{SessionID("s1")}));

    store->run(every.id);
    // Empty lines at the start are skipped and the first line with text becomes the notice, its
    // own spaces kept. The automation has an empty name, so the title falls back to Automation.
    runners.back()->addStep(agentStep(*runners.back(), "s2", "\n\r\n  First line \nsecond"));
    runners.back()->end();
    EXPECT_EQ(notices().front(), "automations.done-" + everyID + ": Automation:   First line ");
    store->run(every.id);
    // No step left any output here, so the text falls back to Finished.
    runners.back()->end();
    EXPECT_EQ(notices().front(), "automations.done-" + everyID + ": Automation: Finished");
    store->run(every.id);
    runners.back()->end(true);  // a failed step without a note
    EXPECT_EQ(notices().front(), "automations.failed-" + everyID + ": Automation: Agent failed: ");

    // With notices off, neither the wait nor the failure may add one, so the count stays as it
    // was.
    std::size_t count = notices().size();
    store->run(quiet.id);
    runners.back()->onWaiting(agent, Runner::Started{"s3", "claude", "/work/app"});
    runners.back()->end(true, "Boom");
    EXPECT_EQ(notices().size(), count);
}

TEST_F(RunControl, ClickingAFinishedNoticeShowsTheAgentsSessionOrTheAutomation) {
    automation.notify = Automation::Notify::all;
    startWith({automation});
    // The fake now answers that it could not show the session, which forces the fallback of
    // opening the thread again.
    host->fakeSessions->showAnswer = false;
    store->run(automation.id);
    runners.back()->addStep(agentStep(*runners.back(), "gone", "done"));
    runners.back()->end();
    NotificationRelay::shared()->runHandler("automations.done-" + id());
    ASSERT_EQ(host->fakeSessions->opened.size(), 1u);  // the host lost it: opened again in its folder
    EXPECT_EQ(host->fakeSessions->opened[0].thread, SessionID("gone"));
    EXPECT_EQ(host->fakeSessions->opened[0].folder, "/work/app");

    // This run has no agent step and so no session to show; the click goes to the automation's own
    // route instead. Moving to the stage page first makes the page change visible.
    store->run(automation.id);
    runners.back()->end();
    pages->show("vexo.stage");
    NotificationRelay::shared()->runHandler("automations.done-" + id());
    EXPECT_EQ(pages->current(), AutomationStore::pageID);
    EXPECT_EQ(pages->route(), "automation/" + id());
}

TEST_F(RunControl, ANewRunStopsOnlyTheIdleSessionsOfEarlierRuns) {
    startWith({automation});
    store->run(automation.id);
    runners.back()->addStep(agentStep(*runners.back(), "idle", std::nullopt));
    runners.back()->addStep(agentStep(*runners.back(), "busy", std::nullopt));
    runners.back()->addStep(agentStep(*runners.back(), "unknown", std::nullopt));
    runners.back()->end();
    // The host knows two of the three sessions. The third is missing from its list, so its
    // activity cannot be told.
    host->fakeSessions->setSessions({SessionInfo{"idle", "claude", "/w", std::nullopt, SessionActivity::idle()},
                                     SessionInfo{"busy", "claude", "/w", std::nullopt, SessionActivity::working()}});
    // Tidying happens as the next run starts. Only the idle session is stopped; the working one
    // and the one the host does not list are left alone.
    store->run(automation.id);
    EXPECT_EQ(host->fakeSessions->stopped, (std::vector<SessionID>{SessionID("idle")}));
}

TEST_F(RunControl, StopCancelsAndTheRunsAgentStepOpensItsThread) {
    startWith({automation});
    store->run(automation.id);
    testing::ScriptedRunner& runner = *runners.back();
    runner.addStep(agentStep(runner, "s9", std::nullopt));
    // The step is visible before the run has ended, so latest must prefer the run in progress over
    // finished records.
    EXPECT_EQ(store->latest(automation.id)->steps.size(), 1u);  // the live record
    // A stopped run is still a finished one: it is recorded as failed, keeps its steps and logs
    // one fail line, so its thread can be opened afterwards.
    store->stop(automation.id);
    EXPECT_FALSE(runner.running());
    std::optional<RunRecord> last = store->latest(automation.id);
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->failed);
    std::optional<RunRecord::Step> thread = AutomationStore::thread(*last);
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->session, "s9");
    store->openThread(*thread);
    EXPECT_EQ(host->fakeSessions->shown, (std::vector<SessionID>{SessionID("s9")}));
    EXPECT_EQ(logged("fail").size(), 1u);
}

TEST_F(RunControl, AnAutomationRemovedWhileItRunsLeavesNoRecord) {
    startWith({automation});
    std::vector<bool> completions;
    store->fire(automation.id, button.id, "", [&](bool ok) { completions.push_back(ok); });
    testing::ScriptedRunner& runner = *runners.back();
    // Removing ends the runner too, but by another path than stop: no record, no notice, no fail
    // line, and the feed's completion is not called with either value.
    store->remove(automation.id);
    EXPECT_FALSE(runner.running());
    EXPECT_TRUE(completions.empty());
    EXPECT_FALSE(store->runs().peek().contains(automation.id));
    EXPECT_TRUE(notices().empty());
    EXPECT_TRUE(logged("fail").empty());
}

}  // namespace
}  // namespace vexo::clockwork
