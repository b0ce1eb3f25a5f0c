// The earlier scheduled tasks: reading their file task by task and run by run, and what each task
// becomes.

#include "tests/LegacyFiles.h"
#include "tests/ModelBuilders.h"

#include "Model/ScheduledTasks.h"
#include "Model/SimpleAutomation.h"

#include "TestSupport/ScratchFolder.h"

#include <filesystem>
#include <fstream>

namespace vexo::clockwork {
namespace {

using testing::at;
using testing::Place;
using V = NodeValue;
namespace legacy = testing::legacy;

// Sends everything that lies under the home folder to a scratch folder, and fixes the zone and the
// current time so that expected paths and dates can be written out. `home` has to stand before
// `homeVariable`: members are built in the order they are declared, and the variable takes its
// value from the folder's path.
class ScheduledTasksRead : public ::testing::Test {
protected:
    vexo::testing::ScratchFolder home;
    vexo::testing::ScopedEnvironment homeVariable{"HOME", home.path().string()};
    // The hours and minutes in the old schedules are clock times, so UTC lets the expected dates
    // be written with the same digits.
    Place place{"UTC"};
    Date now = at("2026-01-15T10:00:00Z");  // a Thursday

    // Takes both lists as JSON text. An empty result means the file as a whole could not be read,
    // while single bad entries are listed in `skipped`.
    std::optional<ScheduledTasks::Contents> read(const std::string& tasks, const std::string& runs = "[]") {
        std::filesystem::path file = home.path() / "scheduled.json";
        legacy::write(file, tasks, runs);
        return ScheduledTasks::read(file, now);
    }

    // The one task's automation; a failed read fails the test and gives three empty steps.
    Automation only(const std::string& task) {
        std::optional<ScheduledTasks::Contents> contents = read("[" + task + "]");
        // Anything but exactly one task falls through to the failure below, which names the first
        // skip reason if there is one.
        if (contents && contents->tasks.size() == 1) return contents->tasks[0].automation;
        ADD_FAILURE() << task << (contents && !contents->skipped.empty() ? ": " + contents->skipped[0] : "");
        Automation empty;
        // Callers go on to look at nodes[0] to nodes[2]. Three steps keep those reads in range
        // after the failure has been recorded.
        empty.nodes.resize(3);
        return empty;
    }
};

// Gaps in a schedule are filled from `now`. Weekly with no weekdays takes today's, Thursday, which
// is 5 when Sunday is 1. Once without a date takes the next 09:30: it is already 10:00 on the
// 15th, so that falls on the 16th.
TEST_F(ScheduledTasksRead, SchedulesBecomeTheirTriggers) {
    struct Case {
        std::string schedule;
        NodeKind kind;
        // Compared as a whole, so a value too many fails as much as a wrong one.
        NodeValues values;
    };
    // For weekly triggers the time is the minute of the day, 9:30 giving 9 * 60 + 30 = 570 and
    // 8:00 giving 480. An hourly trigger keeps just the minute, 30, and drops the hour. A repeat
    // word that is not known is taken as daily rather than refused.
    const Case cases[] = {
        {R"({"repeats":"daily","hour":9,"minute":30})", NodeKind::weekly,
         {{"at", V::number(570)}, {"days", V::days({1, 2, 3, 4, 5, 6, 7})}}},
        {R"({"repeats":"sometimes","hour":9,"minute":30})", NodeKind::weekly,
         {{"at", V::number(570)}, {"days", V::days({1, 2, 3, 4, 5, 6, 7})}}},
        {R"({"repeats":"hourly","hour":9,"minute":30})", NodeKind::hourly, {{"at", V::number(30)}}},
        {R"({"repeats":"weekdays","hour":8,"minute":0})", NodeKind::weekly,
         {{"at", V::number(480)}, {"days", V::days({2, 3, 4, 5, 6})}}},
        {R"({"repeats":"weekly","hour":9,"minute":0,"weekdays":[]})", NodeKind::weekly,
         {{"at", V::number(540)}, {"days", V::days({5})}}},
        {R"({"repeats":"weekly","hour":9,"minute":0,"weekdays":[2,4]})", NodeKind::weekly,
         {{"at", V::number(540)}, {"days", V::days({2, 4})}}},
        {R"({"repeats":"once","hour":9,"minute":30})", NodeKind::once,
         {{"at", V::date(at("2026-01-16T09:30:00Z"))}}},
        {R"({"repeats":"once","hour":9,"minute":30,"once":)" + legacy::seconds(at("2026-03-01T12:00:00Z")) + "}",
         NodeKind::once, {{"at", V::date(at("2026-03-01T12:00:00Z"))}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.schedule);
        Automation automation = only(legacy::task("1A2B3C00-0000-4000-8000-000000000001", "Report on CI", c.schedule));
        // Has to stop this test on a mismatch, since the next lines index into the steps.
        ASSERT_EQ(automation.nodes.size(), 3u);
        EXPECT_EQ(automation.nodes[0].kind, c.kind);
        EXPECT_EQ(automation.nodes[0].values, c.values);
    }
}

TEST_F(ScheduledTasksRead, SettingsFolderSwitchLevelAndAnchorCarryOver) {
    std::string id = "1A2B3C00-0000-4000-8000-000000000001";
    Automation plain = only(legacy::task(id, "Report on CI", legacy::daily));
    EXPECT_EQ(plain.id.toString(), id);
    EXPECT_EQ(plain.name, "Report on CI");
    // With no project key the task keeps a folder under Scheduled, named from the title in lower
    // case with dashes and the first six characters of the id in lower case, 1a2b3c. Reading works
    // out the path but does not create the folder.
    EXPECT_EQ(plain.nodes[1].text("path"), home.path().string() + "/VEXO/Scheduled/report-on-ci-1a2b3c");
    EXPECT_FALSE(std::filesystem::exists(plain.nodes[1].text("path")));
    EXPECT_TRUE(plain.enabled);
    EXPECT_EQ(plain.notify, Automation::Notify::important);
    // Without an anchor the automation counts as settled at the moment of reading. An anchor in
    // the file replaces this, as the second task shows.
    EXPECT_EQ(plain.settled, now);
    EXPECT_EQ(plain.nodes[2].text("permission"), "");

    // The extra members are put inside the task's object ahead of others, so each piece has to end
    // in a comma.
    Automation set = only(legacy::task(id, "Report on CI", legacy::daily,
                                       R"("project":"/work/app","model":"opus","effort":"auto","permission":"ask",)"
                                       R"("notify":"all","paused":true,"anchor":)" +
                                           legacy::seconds(at("2026-01-01T00:00:00Z")) + ","));
    EXPECT_EQ(set.nodes[1].text("path"), "/work/app");
    EXPECT_EQ(set.nodes[2].text("model"), "opus");
    // The effort "auto" is carried over as an empty text, while the permission "ask" below gets a
    // new word, "default".
    EXPECT_EQ(set.nodes[2].text("effort"), "");
    EXPECT_EQ(set.nodes[2].text("permission"), "default");
    EXPECT_FALSE(set.enabled);
    EXPECT_EQ(set.notify, Automation::Notify::all);
    EXPECT_EQ(set.settled, at("2026-01-01T00:00:00Z"));

    // Known permissions pass through unchanged. A word that is not known becomes empty, and the
    // task is still read.
    for (auto [given, kept] : {std::pair{"acceptEdits", "acceptEdits"}, std::pair{"plan", "plan"}, std::pair{"yolo", ""}}) {
        Automation permission = only(legacy::task(id, "x", legacy::daily, R"("permission":")" + std::string(given) + R"(",)"));
        EXPECT_EQ(permission.nodes[2].text("permission"), kept);
    }

    // An empty project is not the same as a missing one: the task gets a folder under Automations
    // instead of Scheduled, and this one is created during the read.
    Automation emptyProject = only(legacy::task(id, "Tidy up", legacy::daily, R"("project":"",)"));
    std::string own = emptyProject.nodes[1].text("path");
    EXPECT_TRUE(own.starts_with(home.path().string() + "/VEXO/Automations/tidy-up-")) << own;
    EXPECT_TRUE(std::filesystem::is_directory(own));
}

TEST_F(ScheduledTasksRead, RunsKeepTheNewestTwentyAndFailWithoutASession) {
    std::string id = "1A2B3C00-0000-4000-8000-000000000001";
    std::string runs = "[";
    for (int i = 0; i < 30; ++i) {
        // Run 0 starts 30 hours after the base date and run 29 one hour after it. Run 0 alone has
        // an error and neither thread nor finish; the others finish after five minutes.
        Date started = at("2026-01-01T00:00:00Z") + std::chrono::hours(30 - i);  // newest first in the file
        runs += (i ? "," : "") + legacy::run(id, started, i == 0 ? R"("error":"Boom",)" : R"("thread":"t)" +
                                                                       std::to_string(i) + R"(","finished":)" +
                                                                       legacy::seconds(started + std::chrono::minutes(5)) + ",");
    }
    // This run names a task that is not in the file and starts later than all the others. If runs
    // were not matched to their task, it would show up as the last one kept.
    runs += "," + legacy::run("99999999-0000-4000-8000-000000000000", now, R"("thread":"other",)") + "]";
    std::optional<ScheduledTasks::Contents> contents = read("[" + legacy::task(id, "Report", legacy::daily) + "]", runs);
    ASSERT_TRUE(contents);
    // A reference into `contents`, which therefore has to stay alive and unchanged for the rest of
    // the test.
    const std::vector<clockwork::Run>& kept = contents->tasks.at(0).runs;
    ASSERT_EQ(kept.size(), 20u);
    // Kept runs are ordered oldest first, the reverse of the file. Taking the first twenty of the
    // file gives hours 30 down to 11, which are the two ends checked below.
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(), [](const clockwork::Run& a, const clockwork::Run& b) { return a.date < b.date; }));
    EXPECT_EQ(kept.back().date, at("2026-01-01T00:00:00Z") + std::chrono::hours(30));
    EXPECT_EQ(kept.front().date, at("2026-01-01T00:00:00Z") + std::chrono::hours(11));

    const clockwork::Run& failed = kept.back();
    EXPECT_TRUE(failed.failed);
    // With no finish time in the file, the end is set to the start. An ended run takes its state
    // from its flag, so this one counts as failed and not as still running.
    EXPECT_EQ(failed.ended, failed.date);
    EXPECT_TRUE(failed.sessions.empty());
    // The run has two steps, the trigger and the agent, although the automation made from the task
    // has three.
    ASSERT_EQ(failed.steps.size(), 2u);
    // A daily schedule becomes a weekly trigger with all seven days, and the run records the name
    // of that kind, not "Every Day".
    EXPECT_EQ(failed.steps[0].name, "Every Week");
    EXPECT_EQ(failed.steps[0].state, clockwork::Run::State::done);
    EXPECT_EQ(failed.steps[1].state, clockwork::Run::State::failed);
    EXPECT_EQ(failed.steps[1].note, "Boom");
    EXPECT_EQ(failed.steps[1].agent, "claude");
    // The step gets no end of its own, even though the run has one.
    EXPECT_FALSE(failed.steps[1].ended);

    // The second newest is the run written with i = 1, hence the thread t1 and an end five minutes
    // after its start.
    const clockwork::Run& good = kept[kept.size() - 2];
    EXPECT_FALSE(good.failed);
    EXPECT_EQ(good.sessions, (std::vector<std::string>{"t1"}));
    EXPECT_EQ(good.steps[1].session, "t1");
    EXPECT_EQ(good.steps[1].folder, "/work/app");
    EXPECT_EQ(good.ended, good.date + std::chrono::minutes(5));
    EXPECT_TRUE(good.scheduled);
}

TEST_F(ScheduledTasksRead, ABadTaskOrRunIsSkippedAndTheRestMigrate) {
    std::string first = "1A2B3C00-0000-4000-8000-000000000001";
    std::string second = "1A2B3C00-0000-4000-8000-000000000002";
    std::string noInstructions = R"({"id":"1A2B3C00-0000-4000-8000-000000000003","schedule":)" + std::string(legacy::daily) + "}";
    // Turning this hour into minutes would overflow a 64-bit integer, so the schedule has to be
    // refused before the sum is relied on.
    std::string overflow = legacy::task("1A2B3C00-0000-4000-8000-000000000004", "x",
                                        R"({"repeats":"daily","hour":9223372036854775807,"minute":1})");
    std::string runs = "[" + legacy::run(first, now, R"("thread":"t",)") + R"(,{"id":"nope"}])";
    std::optional<ScheduledTasks::Contents> contents =
        read("[" + legacy::task(first, "One", legacy::daily) + "," + noInstructions + "," + overflow + "," +
                 legacy::task(second, "Two", legacy::daily) + "]",
             runs);
    ASSERT_TRUE(contents);
    // Both good tasks survive although the two bad ones stand between them, so reading goes on
    // after a failure.
    ASSERT_EQ(contents->tasks.size(), 2u);
    EXPECT_EQ(contents->tasks[0].automation.name, "One");
    EXPECT_EQ(contents->tasks[0].runs.size(), 1u);
    EXPECT_EQ(contents->tasks[1].automation.name, "Two");
    ASSERT_EQ(contents->skipped.size(), 3u);
    // Positions count from 0 in the file's own list, so the second task is "task 1". Each text
    // goes on with the key at fault, and skipped runs follow the skipped tasks.
    EXPECT_TRUE(contents->skipped[0].starts_with("task 1: instructions")) << contents->skipped[0];
    EXPECT_TRUE(contents->skipped[1].starts_with("task 2: schedule")) << contents->skipped[1];
    EXPECT_TRUE(contents->skipped[2].starts_with("run 1: ")) << contents->skipped[2];
}

TEST_F(ScheduledTasksRead, AFileThatIsNoObjectOfStringsReadsAsNothing) {
    std::filesystem::path file = home.path() / "scheduled.json";
    // The file has not been written yet, so a missing file gives nothing instead of throwing.
    EXPECT_FALSE(ScheduledTasks::read(file, now));
    for (const char* text : {"[]", R"({"tasks":"[]","count":3})", "not json"}) {
        // The temporary stream is closed at the end of the statement, which puts the text on disk
        // before the read below. Opening it also empties the file of the previous text.
        std::ofstream(file) << text;
        EXPECT_FALSE(ScheduledTasks::read(file, now)) << text;
    }
    // An object whose values are all strings is accepted without a "tasks" key and gives an empty
    // list. Callers can so tell a file with no tasks from one that cannot be read.
    std::ofstream(file) << R"({"other":"x"})";
    std::optional<ScheduledTasks::Contents> empty = ScheduledTasks::read(file, now);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->tasks.empty());
}

}  // namespace
}  // namespace vexo::clockwork
