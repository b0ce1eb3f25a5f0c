// The latest-run status item and the runs panel drawn headless from the runs model.

#include "RunViewsFixture.h"

#include "Views/LatestRunItem.h"
#include "Views/RunsPanel.h"

#include "UI/Services/Opener.h"

namespace vexo::conveyor::testing {
namespace {

using namespace std::chrono_literals;
using namespace ui;

// Draws the status item and the runs panel headless from values set straight on the model, then
// looks for text, symbols and roles in the result. Each test sets the source, the runs, the detail
// or the tick, draws, and draws again after a change to see its effect. Taps go the other way:
// opened tabs are read from the fake workspace, and browser addresses from an opener that the
// panel's fixture puts in place. Times are set relative to the fixture's clock or to a fixed 9:41,
// so durations can be checked as exact text.
class StatusItem : public RunViewsFixture {
protected:
    Rendered item() { return draw(View(LatestRunItem{model})); }
    base::Date now() const { return fixture.clock->wallNow(); }
};

TEST_F(StatusItem, ShowsNothingSignedOutOrAwayFromTheService) {
    // The source names a repository here, so the empty tree can only be due to the sign-in state.
    model->signIn.set(SignInState::signedOut());
    model->source.set(RunsSource::repository({"o", "n"}, "/w", "main"));
    EXPECT_EQ(item().tree().root(), nullptr) << "signed out";
    showRepository();
    model->source.set(RunsSource::notOnForgely("/w"));
    EXPECT_EQ(item().tree().root(), nullptr) << "not hosted";
    model->source.set(RunsSource::none());
    EXPECT_EQ(item().tree().root(), nullptr) << "no folder";
}

TEST_F(StatusItem, ASpinnerBeforeTheFirstPollThenNoRunsThatDoNothingWhenClicked) {
    showRepository();
    Rendered waiting = item();
    EXPECT_TRUE(waiting.find(byRole(Role::progressIndicator)).exists());
    EXPECT_TRUE(waiting.find(byText("Runs")).exists());

    // With no runs in the model, this flag alone tells "not known yet" from "known to be none":
    // the spinner gives way to the dashed circle and "No runs".
    model->loaded.set(true);
    Rendered none = item();
    EXPECT_TRUE(none.find(bySymbol("circle.dashed")).exists());
    EXPECT_FALSE(none.find(byRole(Role::progressIndicator)).exists());
    Node label = none.find(byText("No runs"));
    EXPECT_EQ(label.help(), "o/n: no workflow runs yet");
    // The label accepts the tap, so the empty list of opened tabs shows that the click has no
    // effect, not that it missed.
    EXPECT_TRUE(label.tap());
    EXPECT_TRUE(host->fakeWorkspace->openTabCalls.empty());
}

TEST_F(StatusItem, TheNewestRunWithItsRunningTimeAndAClickFollowsItsLog) {
    showRepository();
    model->loaded.set(true);
    // Running time is measured from the run's start to the tick. A start 75 seconds earlier reads
    // 1m 15s, and moving the tick on by 5 seconds reads 1m 20s with the run itself unchanged.
    model->tick.set(now());
    // The newest run comes first in the list, and that is the one the item shows.
    model->runs.set({workflowRun("r12", 12, "running", now() - 75s), workflowRun("r11", 11, "success", now() - 1h)});
    Rendered shown = item();
    Node label = shown.find(byText("build #12 \u00b7 Running 1m 15s"));
    ASSERT_TRUE(label.exists());
    EXPECT_TRUE(shown.find(byRole(Role::progressIndicator)).exists()) << "a running run's mark spins";
    EXPECT_EQ(label.help(), "o/n \u00b7 build #12 on main (0123456), push\nClick to follow its log");
    EXPECT_EQ(label.font(), Appearance::system().type.statusBar.font());

    model->tick.set(now() + 5s);
    EXPECT_TRUE(item().find(byText("build #12 \u00b7 Running 1m 20s")).exists()) << "grows with the tick";

    ASSERT_TRUE(item().find(byText("build #12 \u00b7 Running 1m 20s")).tap());
    ASSERT_EQ(host->fakeWorkspace->openTabCalls.size(), 1u);
    const auto& opened = host->fakeWorkspace->openTabCalls[0];
    EXPECT_EQ(opened.type, "conveyor.log");
    EXPECT_EQ(opened.placement, TabPlacement::splitRight);
    // The log tab learns which run to show only from this encoded state, so decoding it must give
    // back the ids, the number and the title.
    EXPECT_EQ(LogTabState::decode(opened.state), (LogTabState{"o", "n", "r12", 12, "build"}));
}

TEST_F(StatusItem, AFinishedRunKeepsItsDuration) {
    showRepository();
    model->loaded.set(true);
    // Started 10 minutes ago and completed 8 minutes ago gives 2m 0s. The tick three hours later
    // must not stretch it, because a completed run is measured to its own end.
    model->runs.set({workflowRun("r3", 3, "failure", now() - 10min, now() - 8min)});
    model->tick.set(now() + 3h);
    Rendered shown = item();
    EXPECT_TRUE(shown.find(byText("build #3 \u00b7 Failed 2m 0s")).exists());
    EXPECT_TRUE(shown.find(bySymbol("xmark.circle.fill")).exists());
}

class Panel : public RunViewsFixture {
protected:
    // Replaces the process-wide opener with one that records the last argument of each program,
    // here the address, and reports success at once, so no browser starts.
    Panel() {
        ui::Opener::setShared(std::make_shared<ui::Opener>([this](ui::Opener::Program program, std::function<void(bool)> done) {
            opened.push_back(program.argv.back());
            done(true);
        }));
    }
    // The shared opener's callback captures this fixture, so it has to be removed before the list
    // it writes to is destroyed.
    ~Panel() override { ui::Opener::setShared(nullptr); }

    Rendered panel() { return draw(View(RunsPanel{model})); }
    // Sets the detail directly and leaves the model's list of runs alone, so a test can show a run
    // that has no row.
    void detailOf(const WorkflowRun& run, std::vector<WorkflowJob> jobs = {}) {
        model->detail.set(RunDetail{run, std::move(jobs)});
    }
    std::vector<std::string> opened;
};

TEST_F(Panel, EmptyAwayFromTheService) {
    showRepository();
    model->source.set(RunsSource::notOnForgely("/w"));
    EXPECT_EQ(panel().tree().root(), nullptr);
    model->source.set(RunsSource::none());
    EXPECT_EQ(panel().tree().root(), nullptr);
}

TEST_F(Panel, HeaderNamesTheRepositoryAndBranchThenLiveOrWhenUpdated) {
    showRepository();
    Rendered fresh = panel();
    Node name = fresh.find(byText("o/n"));
    ASSERT_TRUE(name.exists());
    EXPECT_EQ(name.help(), "Open this repository's runs in the browser");
    EXPECT_EQ(name.truncationMode(), TruncationMode::middle);
    EXPECT_TRUE(fresh.find(byText("on main")).exists());
    EXPECT_FALSE(fresh.find(byText("\u00b7")).exists()) << "nothing about polls before the first";
    EXPECT_FALSE(fresh.find(byText("live")).exists());

    base::Date now = fixture.clock->wallNow();
    model->lastPoll.set(now - 2min);
    EXPECT_TRUE(panel().find(byText("updated 2 minutes ago")).exists());
    // An open run turns the header to "live" even though the last poll is still two minutes old.
    model->runs.set({workflowRun("r1", 1, "queued", now)});
    EXPECT_TRUE(panel().find(byText("live")).exists());

    // No branch stands for a detached checkout. The queued run is still in the model, so only "on
    // main" goes and "live" stays.
    showRepository(std::nullopt);
    Rendered detached = panel();
    EXPECT_FALSE(detached.find(byText("on main")).exists());
    EXPECT_TRUE(detached.find(byText("live")).exists());

    ASSERT_TRUE(detached.find(byText("o/n")).tap());
    EXPECT_EQ(opened, std::vector<std::string>{forgely.origin() + "/o/n/actions"});
}

TEST_F(Panel, TheDetailOffersCancelWhileOpenAndReRunOnceFinished) {
    showRepository();
    base::Date now = fixture.clock->wallNow();
    struct Case {
        std::string status;
        std::string action;
    };
    for (const Case& c : {Case{"queued", "Cancel"}, Case{"running", "Cancel"}, Case{"canceling", "Cancel"},
                          Case{"success", "Re-run"}, Case{"failure", "Re-run"}, Case{"canceled", "Re-run"}}) {
        SCOPED_TRACE(c.status);
        // Only closed states get an end time. They run from one minute ago until now, which gives
        // the 1m 0s checked after the loop.
        detailOf(workflowRun("r5", 5, c.status, now - 1min, RunState::ofRun(c.status).isOpen()
                                                                 ? std::nullopt
                                                                 : std::optional<base::Date>(now)));
        Rendered shown = panel();
        EXPECT_TRUE(shown.find(byText(c.action)).exists());
        EXPECT_FALSE(shown.find(byText(c.action == "Cancel" ? "Re-run" : "Cancel")).exists());
        EXPECT_TRUE(shown.find(byText("Log")).exists());
        EXPECT_TRUE(shown.find(byText("build #5")).exists());
    }
    // The detail still holds the loop's last case, the canceled run, and the checks below rely on
    // that.
    model->tick.set(now);
    Rendered finished = panel();
    EXPECT_TRUE(finished.find(byText("Canceled \u00b7 1m 0s \u00b7 push \u00b7 main 0123456")).exists());

    ASSERT_TRUE(finished.find(byText("Log")).tap());
    ASSERT_EQ(host->fakeWorkspace->openTabCalls.size(), 1u);
    EXPECT_EQ(LogTabState::decode(host->fakeWorkspace->openTabCalls[0].state)->run, "r5");
    ASSERT_TRUE(panel().find(byText("Open in Browser")).tap());
    // The address ends in the run's number, 5, while the log tab above is given its id, "r5".
    EXPECT_EQ(opened, std::vector<std::string>{forgely.origin() + "/o/n/actions/runs/5"});
}

TEST_F(Panel, ARunWithoutJobsSaysWhyAsPlainText) {
    showRepository();
    detailOf(workflowRun("r1", 1, "queued", nineFortyOne));
    EXPECT_TRUE(panel()
                    .find(byText("Waiting for a runner since " + base::shortTime(nineFortyOne) +
                                 ". None of its jobs have started yet."))
                    .exists());
    // Pins the time format itself, with a narrow no-break space before AM. The check above builds
    // its text with the same function and would not notice a change of format.
    EXPECT_EQ(base::shortTime(nineFortyOne), "9:41\u202fAM");

    WorkflowRun failed = workflowRun("r2", 2, "failure", nineFortyOne, nineFortyOne + 1min);
    // Holds both an HTML tag and a Markdown link. Finding the whole string as one text shows that
    // neither was interpreted, and the HTML output must not contain the raw tag.
    failed.reason = "<b>No runner</b> matched [labels](https://x.example)";
    detailOf(failed);
    Rendered reason = panel();
    Node note = reason.find(byText(*failed.reason));
    ASSERT_TRUE(note.exists()) << "shown as it is, never read as markup";
    EXPECT_EQ(note.lineLimit(), std::nullopt);
    EXPECT_EQ(reason.html().find("<b>No runner"), std::string::npos);

    detailOf(workflowRun("r3", 3, "success", nineFortyOne, nineFortyOne + 1min));
    EXPECT_FALSE(panel().find(byText("Waiting for a runner")).exists());
    WorkflowJob job;
    job.id = "j1";
    job.name = "compile";
    job.status = "queued";
    // A single job is enough to replace the waiting note, even while that job is still queued.
    detailOf(workflowRun("r4", 4, "queued", nineFortyOne), {job});
    Rendered withJobs = panel();
    EXPECT_TRUE(withJobs.find(byText("compile")).exists());
    EXPECT_FALSE(withJobs.find(byText("Waiting for a runner since " + base::shortTime(nineFortyOne) +
                                      ". None of its jobs have started yet."))
                     .exists());
}

TEST_F(Panel, RowsCarryTheirTooltipAndOnlyTheShownRunIsHighlighted) {
    showRepository();
    WorkflowRun first = workflowRun("r2", 2, "running", nineFortyOne);
    first.actor = WorkflowRun::Actor{"alice"};
    WorkflowRun second = workflowRun("r1", 1, "success", nineFortyOne - 1h, nineFortyOne - 59min);
    second.event = "workflow_dispatch";
    model->runs.set({first, second});
    // Three seconds after the first run's start gives its "3s". The second ran from 8:41 to 8:42,
    // hence "1m 0s" whatever the tick.
    model->tick.set(nineFortyOne + 3s);
    detailOf(first);

    // A row's background sits two levels above its number text. The result lists the numbers whose
    // row has one, so it also shows when no row or both rows are highlighted.
    auto highlighted = [&](const Rendered& shown) {
        std::vector<std::string> numbers;
        for (const char* number : {"#2", "#1"})
            if (!shown.find(byText(number)).parent().parent().backgrounds().empty()) numbers.push_back(number);
        return numbers;
    };
    Rendered shown = panel();
    EXPECT_EQ(highlighted(shown), std::vector<std::string>{"#2"});
    EXPECT_EQ(shown.find(byText("#2")).help(), "Running \u00b7 push by alice \u00b7 0123456\n12/14/2026, 9:41\u202fAM");
    // Without an actor the "by" part is left out, and the workflow_dispatch event reads "manual".
    EXPECT_EQ(shown.find(byText("#1")).help(), "Passed \u00b7 manual \u00b7 0123456\n12/14/2026, 8:41\u202fAM");
    EXPECT_TRUE(shown.find(byText("3s")).exists());
    EXPECT_TRUE(shown.find(byText("1m 0s")).exists());

    ASSERT_TRUE(shown.find(byText("#1")).tap());
    // The tap only records the pick. The detail still holds r2 until it is set below, and in
    // between neither row is highlighted.
    EXPECT_EQ(model->pickedRun.peek(), "r1");
    EXPECT_EQ(highlighted(panel()), std::vector<std::string>{}) << "the highlight follows the detail, not the click";
    detailOf(second);
    EXPECT_EQ(highlighted(panel()), std::vector<std::string>{"#1"});
}

TEST_F(Panel, TheErrorNoteWrapsInFull) {
    showRepository();
    const std::string message = "Forgely refused (502): the gateway timed out while it waited for the runs of o/n";
    model->error.set(message);
    Rendered shown = panel();
    Node note = shown.find(byText(message));
    ASSERT_TRUE(note.exists());
    // The displayed text must equal the whole message, so a long error is neither cut nor
    // shortened with an ellipsis.
    EXPECT_EQ(note.displayedText(80), message);
    EXPECT_EQ(note.color(), drawn(colors.warning));
    EXPECT_TRUE(shown.find(bySymbol("exclamationmark.triangle")).exists());
}

}  // namespace
}  // namespace vexo::conveyor::testing
